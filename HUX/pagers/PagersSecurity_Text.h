// Ids of the authentication, error, card-control and resource connection pagers' texts
// (HUX/pagers/PagersSecurity.rc).
#pragma once

#define IDS_PAGER_AUTH_TIMED_OUT 7770
#define IDS_PAGER_AUTH_INITIATOR_CANCELLED 7771
#define IDS_PAGER_AUTH_DENIED 7772
#define IDS_PAGER_AUTH_REQUEST_TIMED_OUT 7773
#define IDS_PAGER_CANCEL 7774
#define IDS_PAGER_HELP 7775
#define IDS_PAGER_OK 7776
