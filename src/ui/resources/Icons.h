#pragma once

// Icon numbers of the icon table (kv::Icon), generated into IconIds.h.
#include "ui/resources/IconIds.h"
