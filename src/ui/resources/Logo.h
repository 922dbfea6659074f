#pragma once

/** The wordmark drawn at the bottom of the main panel: a 660 x 106 PNG with alpha. */
namespace Logo
{
extern const unsigned char png[];
extern const int pngSize;
}
