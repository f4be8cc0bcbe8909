// The COM calls and interfaces the system's code uses, in one include.
#pragma once

#include "windows.h"
#include "com_types.h"
#include "com_interfaces.h"
#include "com_runtime.h"
