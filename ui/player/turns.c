// The page's sampling of turned bitmaps, compiled to WebAssembly with its SIMD instructions (the
// same steps in script took twice as long). turns.js picks the draws that come here, hands over
// the map from the canvas to the bitmap and the lengths of its gradients, and keeps the
// module's memory: the part of the bitmap drawn, premultiplied, then the picture made.
#include <stdint.h>
#include <wasm_simd128.h>

struct edge {
    double length, major, straight, reach, corner;
};

// How much of a pixel lies inside a straight edge, its centre `t` pixels inside.
static double edge_cover(double t, const struct edge* edge) {
    if (t >= edge->reach) {
        return 1;
    }
    if (t <= -edge->reach) {
        return 0;
    }
    if (t > edge->straight) {
        const double s = edge->reach - t;
        return 1 - s * s * edge->corner;
    }
    if (t < -edge->straight) {
        const double s = edge->reach + t;
        return s * s * edge->corner;
    }
    return 0.5 + t / edge->major;
}

static struct edge edge_of(double gx, double gy, double length) {
    const double ax = __builtin_fabs(gx);
    const double ay = __builtin_fabs(gy);
    const double major = (ax > ay ? ax : ay) / length;
    const double minor = (ax < ay ? ax : ay) / length;
    const struct edge edge = {
        length,
        major,
        (major - minor) / 2,
        (major + minor) / 2,
        minor > 1e-9 ? 1 / (2 * major * minor) : 0,
    };
    return edge;
}

// Narrows the columns [range[0], range[1]] to those where t0 + dt * column >= bound.
static void keep_where(double t0, double dt, double bound, double range[2]) {
    if (dt == 0) {
        if (t0 < bound) {
            range[0] = 1;
            range[1] = 0;
        }
        return;
    }
    const double edge = (bound - t0) / dt;
    if (dt > 0) {
        const double first = __builtin_ceil(edge);
        range[0] = range[0] > first ? range[0] : first;
    } else {
        const double last = __builtin_floor(edge);
        range[1] = range[1] < last ? range[1] : last;
    }
}

// n, or the nearer of low and high where it is beyond them.
static int32_t clamped(int32_t n, int32_t low, int32_t high) {
    return n < low ? low : n > high ? high : n;
}

// Rounds half up.
static int32_t rounded(double x) {
    return (int32_t)__builtin_floor(x + 0.5);
}

// p * (128 - w) + q * w, over 128, channel by channel, of premultiplied pixels.
static uint32_t mix(uint32_t p, uint32_t q, int32_t w) {
    const v128_t pq = wasm_u16x8_extend_low_u8x16(wasm_i32x4_make((int32_t)p, (int32_t)q, 0, 0));
    const v128_t weighted =
        wasm_i16x8_mul(pq, wasm_i16x8_make(128 - w, 128 - w, 128 - w, 128 - w, w, w, w, w));
    const v128_t sum = wasm_i16x8_add(
        wasm_i16x8_add(weighted, wasm_i16x8_shuffle(weighted, weighted, 4, 5, 6, 7, 0, 1, 2, 3)),
        wasm_i16x8_splat(64));
    const v128_t shifted = wasm_u16x8_shr(sum, 7);
    return (uint32_t)wasm_i32x4_extract_lane(wasm_u8x16_narrow_i16x8(shifted, shifted), 0);
}

// Bilinear, of the four pixels (p00, p10, p01, p11): the two rows mixed across by wx, both at
// once, then mixed down by wy.
static uint32_t bilinear(v128_t four, int32_t wx, int32_t wy) {
    const v128_t rows = wasm_i32x4_shuffle(four, four, 0, 2, 1, 3);
    const v128_t left = wasm_u16x8_extend_low_u8x16(rows);
    const v128_t right = wasm_u16x8_extend_high_u8x16(rows);
    const v128_t across = wasm_u16x8_shr(
        wasm_i16x8_add(wasm_i16x8_add(wasm_i16x8_mul(left, wasm_i16x8_splat(128 - wx)),
                                      wasm_i16x8_mul(right, wasm_i16x8_splat(wx))),
                       wasm_i16x8_splat(64)),
        7);
    const v128_t lower = wasm_i16x8_shuffle(across, across, 4, 5, 6, 7, 0, 1, 2, 3);
    const v128_t down = wasm_u16x8_shr(
        wasm_i16x8_add(wasm_i16x8_add(wasm_i16x8_mul(across, wasm_i16x8_splat(128 - wy)),
                                      wasm_i16x8_mul(lower, wasm_i16x8_splat(wy))),
                       wasm_i16x8_splat(64)),
        7);
    return (uint32_t)wasm_i32x4_extract_lane(wasm_u8x16_narrow_i16x8(down, down), 0);
}

// 255 / alpha in fixed point, rounded up, 24 bits of fraction: a channel times it, shifted
// back, rounds as the exact quotient does (a quotient's fraction is a multiple of 1 / alpha,
// and the rounding up adds less than 1 / 65536).
static uint32_t reciprocals[256];

static void make_reciprocals(void) {
    if (reciprocals[1] != 0) {
        return;
    }
    for (uint32_t alpha = 1; alpha < 256; ++alpha) {
        reciprocals[alpha] = (uint32_t)(((255ull << 24) + alpha - 1) / alpha);
    }
}

// A premultiplied channel is never above its alpha, so none comes out above 255.
static uint32_t unpremultiplied(uint32_t pixel) {
    const uint32_t alpha = pixel >> 24;
    if (alpha == 255 || alpha == 0) {
        return pixel;
    }
    const uint64_t scale = reciprocals[alpha];
    const uint64_t half = 1ull << 23;
    return (uint32_t)(((pixel & 255) * scale + half) >> 24) |
           (uint32_t)((((pixel >> 8) & 255) * scale + half) >> 24) << 8 |
           (uint32_t)((((pixel >> 16) & 255) * scale + half) >> 24) << 16 | (alpha << 24);
}

// Samples the part [sx, sy, sw, sh] of a bitmap, kept at `part` (premultiplied, sw pixels a
// row), where the canvas-to-bitmap map u = ua x + uc y + ue, v = vb x + vd y + vf puts it, into
// the box [x0, y0, bw, bh] of the canvas, kept at `out`, `out_stride` pixels a row: RGBA not
// premultiplied, zero where the bitmap is not. u_length and v_length are the lengths of the two
// gradients, (ua, uc) and (vb, vd).
__attribute__((export_name("sampleTurned"))) void sample_turned(
    const uint32_t* part, int32_t sx, int32_t sy, int32_t sw, int32_t sh, double ua, double uc,
    double ue, double vb, double vd, double vf, double u_length, double v_length, int32_t smooth,
    int32_t x0, int32_t y0, int32_t bw, int32_t bh, uint32_t* out, int32_t out_stride) {
    make_reciprocals();
    const struct edge u_edge = edge_of(ua, uc, u_length);
    const struct edge v_edge = edge_of(vb, vd, v_length);
    const double u_step = ua / u_edge.length;
    const double v_step = vb / v_edge.length;
    const int32_t last_u = sx + sw - 1;
    const int32_t last_v = sy + sh - 1;
    const double one = 65536;
    const int32_t du = rounded(ua * one);
    const int32_t dv = rounded(vb * one);
    const double shift = smooth ? 0.5 : 0;
    for (int32_t row = 0; row < bh; ++row) {
        const double x = x0 + 0.5;
        const double y = y0 + row + 0.5;
        const double u0 = ua * x + uc * y + ue;
        const double v0 = vb * x + vd * y + vf;
        const double left = (u0 - sx) / u_edge.length;
        const double right = (sx + sw - u0) / u_edge.length;
        const double top = (v0 - sy) / v_edge.length;
        const double bottom = (sy + sh - v0) / v_edge.length;
        double columns[2] = {0, bw - 1};
        keep_where(left, u_step, -u_edge.reach, columns);
        keep_where(right, -u_step, -u_edge.reach, columns);
        keep_where(top, v_step, -v_edge.reach, columns);
        keep_where(bottom, -v_step, -v_edge.reach, columns);
        double inner[2] = {columns[0], columns[1]};
        keep_where(left, u_step, u_edge.reach, inner);
        keep_where(right, -u_step, u_edge.reach, inner);
        keep_where(top, v_step, v_edge.reach, inner);
        keep_where(bottom, -v_step, v_edge.reach, inner);
        uint32_t* const line = out + row * out_stride;
        __builtin_memset(line, 0, (uint32_t)bw * sizeof *line);
        if (!(columns[0] <= columns[1])) {
            continue;
        }
        const int32_t first = (int32_t)columns[0];
        const int32_t last = (int32_t)columns[1];
        // In fixed point, 16 bits of fraction: turns.js keeps draws that would overflow it.
        int32_t u = rounded((u0 + ua * columns[0] - shift) * one);
        int32_t v = rounded((v0 + vb * columns[0] - shift) * one);
        for (int32_t column = first; column <= last; ++column, u += du, v += dv) {
            int32_t i = u >> 16;
            int32_t j = v >> 16;
            uint32_t pixel;
            if (!smooth) {
                i = clamped(i, sx, last_u);
                j = clamped(j, sy, last_v);
                pixel = part[(j - sy) * sw + (i - sx)];
            } else {
                const int32_t wx = (u >> 9) & 127;
                const int32_t wy = (v >> 9) & 127;
                v128_t four;
                if (i >= sx && i < last_u && j >= sy && j < last_v) {
                    const uint32_t* const at = part + (j - sy) * sw + (i - sx);
                    four = wasm_v128_load64_lane(at + sw, wasm_v128_load64_zero(at), 1);
                } else {
                    // At the part's edge the engine takes the edge's pixel for the one beyond.
                    const int32_t i0 = clamped(i, sx, last_u);
                    const int32_t j0 = clamped(j, sy, last_v);
                    const int32_t across = clamped(i + 1, sx, last_u) - i0;
                    const int32_t down = (clamped(j + 1, sy, last_v) - j0) * sw;
                    const int32_t at = (j0 - sy) * sw + (i0 - sx);
                    four = wasm_i32x4_make((int32_t)part[at], (int32_t)part[at + across],
                                           (int32_t)part[at + down],
                                           (int32_t)part[at + down + across]);
                }
                if (!wasm_v128_any_true(four)) {
                    continue;
                }
                pixel = bilinear(four, wx, wy);
            }
            if (column < inner[0] || column > inner[1]) {
                const double across_u = edge_cover(left + u_step * column, &u_edge) +
                                        edge_cover(right - u_step * column, &u_edge) - 1;
                const double across_v = edge_cover(top + v_step * column, &v_edge) +
                                        edge_cover(bottom - v_step * column, &v_edge) - 1;
                const double cover = (across_u > 0 ? across_u : 0) * (across_v > 0 ? across_v : 0);
                pixel = mix(0, pixel, rounded(cover * 128));
            }
            if (pixel != 0) {
                line[column] = unpremultiplied(pixel);
            }
        }
    }
}
