// Wide texts at the AVX2 level: "%-w.ws" in one pass of 32-byte vectors.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
// "%-w.ws" for w >= 32 at p: the text's bytes up to its first zero byte
// among the first w, then spaces to w. Reads nothing past w, and writes
// at most 15 bytes past it, as the render slack allows.
void put_wide_text_avx2(char* p, const unsigned char* text, int32_t width);
#endif
