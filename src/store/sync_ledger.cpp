#include "store/sync_ledger.h"
