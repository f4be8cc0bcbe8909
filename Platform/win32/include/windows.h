// The platform calls the system's code is written against, in one include.
#pragma once

#include "win32_types.h"
#include "win32_string.h"
#include "win32_error.h"
#include "win32_time.h"
#include "win32_sync.h"
#include "win32_msgqueue.h"
#include "win32_system.h"
#include "win32_crypt.h"
#include "win32_thread.h"
#if __has_include("win32_registry.h")
#include "win32_registry.h"
#endif
