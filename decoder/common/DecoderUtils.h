// Small helpers the decoder libraries carry beside their playback code: an MD5 digest in
// hexadecimal, 64-bit network byte order, a high-resolution wait, a bounded debug print and a
// two-colour frame painter.
// None of them is on a playback path.
#pragma once

#include <platform/gdi.h>
#include <platform/types.h>

#include <cstddef>
#include <cstdint>

// MD5 (RFC 1321) of `length` bytes, written to `out` as 32 lower-case hexadecimal characters
// without a terminating NUL. Nothing for a null `out`, or a null `data` with a non-zero length.
void Md5Hex(const uint8_t* data, int32_t length, char* out);

// Full 8-byte byte-order reversal (host order is little-endian here).
uint64_t HostToNet64(uint64_t value);
uint64_t NetToHost64(uint64_t value);
double HostToNetDouble(double value);
double NetToHostDouble(double value);

// Waits until at least `ms` milliseconds have passed on the performance counter, yielding the
// processor between readings; returns the milliseconds that passed.
uint64_t WaitMilliseconds(uint32_t ms);

// The largest message DebugPrint passes on, terminating NUL included; longer ones are cut.
constexpr size_t kDebugPrintBufferBytes = 1024;
// Formats a message (cut to fit kDebugPrintBufferBytes) and writes it to the debug channel
// (standard error). Returns the characters written.
int DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Paints the band from (x, y) to (x + width, y + height) in `color`, which also becomes the DC's
// background colour. A negative width or height extends the band to the left or upwards.
void PaintBand(HDC dc, int x, int y, int width, int height, COLORREF color);
// A two-pixel frame inside (x, y, width, height): top and left in `first`, right and bottom in
// `second` (a raised or sunken edge).
void PaintFrame(HDC dc, int x, int y, int width, int height, COLORREF first, COLORREF second);
