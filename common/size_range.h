// The pixel sizes a sheet is made at: the window's size field and both
// programs' command lines take these, and nothing else.
#pragma once

/// The smallest and the largest pixel size.
constexpr int kMinSheetSize = 8;
constexpr int kMaxSheetSize = 100;
