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

// Bilinear, of the four pixels (p00, p10, p01, p11): the two rows mixed across by wx, both at
// once, then mixed down by wy. The pixel's channels come out in the low four 16-bit lanes.
static v128_t bilinear(v128_t four, int32_t wx, int32_t wy) {
    const v128_t rows = wasm_i32x4_shuffle(four, four, 0, 2, 1, 3);
    const v128_t left = wasm_u16x8_extend_low_u8x16(rows);
    const v128_t right = wasm_u16x8_extend_high_u8x16(rows);
    const v128_t across = wasm_u16x8_shr(
        wasm_i16x8_add(wasm_i16x8_add(wasm_i16x8_mul(left, wasm_i16x8_splat(128 - wx)),
                                      wasm_i16x8_mul(right, wasm_i16x8_splat(wx))),
                       wasm_i16x8_splat(64)),
        7);
    const v128_t lower = wasm_i16x8_shuffle(across, across, 4, 5, 6, 7, 0, 1, 2, 3);
    return wasm_u16x8_shr(
        wasm_i16x8_add(wasm_i16x8_add(wasm_i16x8_mul(across, wasm_i16x8_splat(128 - wy)),
                                      wasm_i16x8_mul(lower, wasm_i16x8_splat(wy))),
                       wasm_i16x8_splat(64)),
        7);
}

// 255 / alpha in fixed point, rounded up, 24 bits of fraction: a channel times it, shifted
// back, rounds as the exact quotient does (a quotient's fraction is a multiple of 1 / alpha,
// and the rounding up adds less than 1 / 65536). A premultiplied channel is never above its
// alpha, so the product stays within 32 bits and none comes out above 255. Alpha's own lane is
// multiplied by 1 << 24, which gives it back. Each alpha's four factors are kept as one vector,
// which a pixel loads whole.
static v128_t reciprocals[256];  // alpha 0's stay zero

static void make_reciprocals(void) {
    if (wasm_v128_any_true(reciprocals[1])) {
        return;
    }
    for (uint32_t alpha = 1; alpha < 256; ++alpha) {
        const int32_t scale = (int32_t)(((255ull << 24) + alpha - 1) / alpha);
        reciprocals[alpha] = wasm_i32x4_make(scale, scale, scale, 1 << 24);
    }
}

// The pixel whose premultiplied channels are the low four 16-bit lanes of `channels`, not
// premultiplied, as RGBA bytes.
static uint32_t unpremultiplied(v128_t channels) {
    const uint32_t alpha = (uint32_t)wasm_u16x8_extract_lane(channels, 3);
    const v128_t wide = wasm_u32x4_extend_low_u16x8(channels);
    const v128_t quotient = wasm_u32x4_shr(
        wasm_i32x4_add(wasm_i32x4_mul(wide, reciprocals[alpha]), wasm_i32x4_splat(1 << 23)), 24);
    const v128_t bytes = wasm_u16x8_narrow_i32x4(quotient, quotient);
    return (uint32_t)wasm_i32x4_extract_lane(wasm_u8x16_narrow_i16x8(bytes, bytes), 0);
}

// What sampling a row of the canvas needs. Each span of a row is sampled with its own copy,
// held in locals: through a pointer to this one, every pixel written could be one of its fields,
// to be read again.
struct row {
    const uint32_t* part;
    int32_t sx, sy, sw, last_u, last_v, smooth;
    // The row's first column the bitmap reaches, the bitmap's pixel there and its steps from
    // column to column, in fixed point, 16 bits of fraction (turns.js keeps draws that would
    // overflow it).
    int32_t first, u, v, du, dv;
    // How far column 0's centre lies inside each edge, and the steps, in pixels.
    double left, right, top, bottom, u_step, v_step;
    const struct edge *u_edge, *v_edge;
    uint32_t* line;
};

#define ALWAYS_INLINE inline __attribute__((always_inline))

// The bitmap's pixel at `column`, premultiplied, its channels in the low four 16-bit lanes;
// all zero where it is clear.
static ALWAYS_INLINE v128_t sampled(const struct row* row, int32_t column) {
    const int32_t steps = column - row->first;
    const int32_t u = (int32_t)((uint32_t)row->u + (uint32_t)steps * (uint32_t)row->du);
    const int32_t v = (int32_t)((uint32_t)row->v + (uint32_t)steps * (uint32_t)row->dv);
    const int32_t sx = row->sx;
    const int32_t sy = row->sy;
    const int32_t sw = row->sw;
    int32_t i = u >> 16;
    int32_t j = v >> 16;
    if (!row->smooth) {
        i = clamped(i, sx, row->last_u);
        j = clamped(j, sy, row->last_v);
        return wasm_u16x8_extend_low_u8x16(
            wasm_v128_load32_zero(row->part + (j - sy) * sw + (i - sx)));
    }
    v128_t four;
    // One unsigned comparison for each side's two bounds.
    if ((uint32_t)(i - sx) < (uint32_t)(row->last_u - sx) &&
        (uint32_t)(j - sy) < (uint32_t)(row->last_v - sy)) {
        const uint32_t* const at = row->part + (j - sy) * sw + (i - sx);
        four = wasm_v128_load64_lane(at + sw, wasm_v128_load64_zero(at), 1);
    } else {
        // At the part's edge the engine takes the edge's pixel for the one beyond.
        const int32_t i0 = clamped(i, sx, row->last_u);
        const int32_t j0 = clamped(j, sy, row->last_v);
        const int32_t across = clamped(i + 1, sx, row->last_u) - i0;
        const int32_t down = (clamped(j + 1, sy, row->last_v) - j0) * sw;
        const uint32_t* const at = row->part + (j0 - sy) * sw + (i0 - sx);
        four = wasm_i32x4_make((int32_t)at[0], (int32_t)at[across], (int32_t)at[down],
                               (int32_t)at[down + across]);
    }
    if (!wasm_v128_any_true(four)) {
        return four;
    }
    return bilinear(four, (u >> 9) & 127, (v >> 9) & 127);
}

// Samples the columns [from, to] of a row, whose pixels the bitmap covers whole.
static ALWAYS_INLINE void sample_inside(const struct row* const shared, int32_t from, int32_t to) {
    const struct row copy = *shared;
    const struct row* const row = &copy;
    // Two pixels a turn: the engine checks for a stack overflow at every turn of a loop. A
    // clear pixel is written too, which costs less than the test: alpha 0's reciprocals are
    // zero, and so is what comes out.
#pragma clang loop unroll_count(2)
    for (int32_t column = from; column <= to; ++column) {
        row->line[column] = unpremultiplied(sampled(row, column));
    }
}

// Samples the columns [from, to] of a row, whose pixels the bitmap's edges may cover in part.
static ALWAYS_INLINE void sample_edges(const struct row* const shared, int32_t from, int32_t to) {
    const struct row copy = *shared;
    const struct row* const row = &copy;
    for (int32_t column = from; column <= to; ++column) {
        v128_t pixel = sampled(row, column);
        if (!wasm_v128_any_true(pixel)) {
            continue;
        }
        const double across_u = edge_cover(row->left + row->u_step * column, row->u_edge) +
                                edge_cover(row->right - row->u_step * column, row->u_edge) - 1;
        const double across_v = edge_cover(row->top + row->v_step * column, row->v_edge) +
                                edge_cover(row->bottom - row->v_step * column, row->v_edge) - 1;
        const double cover = (across_u > 0 ? across_u : 0) * (across_v > 0 ? across_v : 0);
        // The pixel times the cover in 128ths, rounded.
        pixel = wasm_u16x8_shr(
            wasm_i16x8_add(wasm_i16x8_mul(pixel, wasm_i16x8_splat((int16_t)rounded(cover * 128))),
                           wasm_i16x8_splat(64)),
            7);
        if (wasm_v128_any_true(pixel)) {
            row->line[column] = unpremultiplied(pixel);
        }
    }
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
    const double one = 65536;
    const double shift = smooth ? 0.5 : 0;
    struct row row = {
        .part = part,
        .sx = sx,
        .sy = sy,
        .sw = sw,
        .last_u = sx + sw - 1,
        .last_v = sy + sh - 1,
        .smooth = smooth,
        .du = rounded(ua * one),
        .dv = rounded(vb * one),
        .u_step = ua / u_edge.length,
        .v_step = vb / v_edge.length,
        .u_edge = &u_edge,
        .v_edge = &v_edge,
    };
    for (int32_t y = 0; y < bh; ++y) {
        const double x_centre = x0 + 0.5;
        const double y_centre = y0 + y + 0.5;
        const double u0 = ua * x_centre + uc * y_centre + ue;
        const double v0 = vb * x_centre + vd * y_centre + vf;
        row.left = (u0 - sx) / u_edge.length;
        row.right = (sx + sw - u0) / u_edge.length;
        row.top = (v0 - sy) / v_edge.length;
        row.bottom = (sy + sh - v0) / v_edge.length;
        double columns[2] = {0, bw - 1};
        keep_where(row.left, row.u_step, -u_edge.reach, columns);
        keep_where(row.right, -row.u_step, -u_edge.reach, columns);
        keep_where(row.top, row.v_step, -v_edge.reach, columns);
        keep_where(row.bottom, -row.v_step, -v_edge.reach, columns);
        double inner[2] = {columns[0], columns[1]};
        keep_where(row.left, row.u_step, u_edge.reach, inner);
        keep_where(row.right, -row.u_step, u_edge.reach, inner);
        keep_where(row.top, row.v_step, v_edge.reach, inner);
        keep_where(row.bottom, -row.v_step, v_edge.reach, inner);
        row.line = out + y * out_stride;
        __builtin_memset(row.line, 0, (uint32_t)bw * sizeof *row.line);
        if (!(columns[0] <= columns[1])) {
            continue;
        }
        row.first = (int32_t)columns[0];
        row.u = rounded((u0 + ua * columns[0] - shift) * one);
        row.v = rounded((v0 + vb * columns[0] - shift) * one);
        const int32_t last = (int32_t)columns[1];
        if (!(inner[0] <= inner[1])) {
            sample_edges(&row, row.first, last);
            continue;
        }
        sample_edges(&row, row.first, (int32_t)inner[0] - 1);
        sample_inside(&row, (int32_t)inner[0], (int32_t)inner[1]);
        sample_edges(&row, (int32_t)inner[1] + 1, last);
    }
}
