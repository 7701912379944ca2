// This program's one definition of the counting operator new.
#include "support/alloc_probe_replacement.h"
