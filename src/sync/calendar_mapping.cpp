#include "sync/calendar_mapping.h"
