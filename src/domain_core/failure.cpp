#include "domain_core/failure.h"
