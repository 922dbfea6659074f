#pragma once

// Icon numbers of the icon table (kv::Icon). The identifiers are generated
// into IconIds.h; the icon registry and painter belong here as well.
#include "ui/resources/IconIds.h"
