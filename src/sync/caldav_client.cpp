#include "sync/caldav_client.h"
