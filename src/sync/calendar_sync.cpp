#include "sync/calendar_sync.h"
