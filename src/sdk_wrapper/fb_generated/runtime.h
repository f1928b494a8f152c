#pragma once

// What the generated event code builds on.
#include "sdk_wrapper/fb_generated/box.h"
#include "sdk_wrapper/fb_generated/builder.h"
#include "sdk_wrapper/fb_generated/enum_info.h"
#include "sdk_wrapper/fb_generated/event.h"
#include "sdk_wrapper/fb_generated/table_reader.h"
