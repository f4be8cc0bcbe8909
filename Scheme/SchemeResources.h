// The bitmap resources of the brand library, 24 bits per pixel, uncompressed.
#pragma once

#define IDB_ABOUT 167         // 225 x 151
#define IDB_SPLASH 193        // 225 x 170
#define IDB_INFO_BACKDROP 194 // 222 x 179
#define IDB_LIST_BAND 217     // 10 x 10
