// Chooses the text buffer that q_write writes to.
#pragma once

#include <cstdint>

// 0xB800 for a colour adapter, 0xB000 for a monochrome one; 0 until
// screen_type has run.
extern std::uint16_t scr_mem_area;

void screen_type();
