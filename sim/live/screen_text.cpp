/*
 * Turns a screen model into JSON text, one string for each section, without building a tree.
 * writeSections empties the caller's strings and appends to them. A small writer over one string
 * places braces, keys and commas, while the item functions choose which members each kind of item
 * has. Numbers end in one of two routines: the shortest exact form, or a short decimal rounded to
 * a fixed number of places. Nothing is kept between calls except the caller's buffers, so the same
 * model gives the same text, which is what lets the sections be compared from frame to frame.
 */
#include "sim/live/screen_text.h"

#include <charconv>
#include <cmath>

namespace sim::live {

using namespace platform::screen;
using platform::Color;
using platform::Quat;
using platform::Vec3;

// Only the quote, the backslash and bytes below 0x20 are escaped. Bytes from 0x80 up pass through
// as they are, so the result is valid JSON as long as `s` is valid UTF-8.
void appendString(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; the
        // unsigned copy keeps them out of the escape branch.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            // Two hex digits after the fixed zeros are enough below 0x20: a newline, byte 0x0a,
            // gets the digits 000a.
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendNumber(std::string& out, double v) {
    if (!std::isfinite(v)) v = 0;  // JSON has no infinities; the model never holds one
    char buf[32];
    // to_chars ignores the locale, so the decimal point is always a dot. The shortest form of a
    // double takes at most 24 characters, and no terminator is written, hence the append up to
    // r.ptr.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendNumber(std::string& out, int64_t v) {
    // The longest value, the lowest int64_t, takes 20 characters with its sign.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

namespace {

// As the JSON form rounds: world values to 0.1 mm, pixels to 0.01, times to the microsecond.
double rounded(double v, double perUnit) {
    double r = std::round(v * perUnit) / perUnit;
    // Negative zero also equals 0, so it is replaced here and "-0" is never written.
    return r == 0 ? 0.0 : r;
}

// round(v * 10^decimals) / 10^decimals written as that short decimal: the text reads back as exactly the
// double the JSON form holds (both are the double nearest the decimal), and integer digits are much
// cheaper to write than a shortest double.
void appendRounded(std::string& out, double v, int decimals) {
    // `decimals` indexes both tables, so it must be 0 to 6; the two tables must stay in step.
    static constexpr double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
    static constexpr int64_t kUnit[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const double scaled = std::round(v * kScale[decimals]);
    // Written as a negated "less than" so that NaN takes this way out too; NaN and infinities then
    // end as 0 in appendNumber. Below 1e15 a double holds whole numbers exactly, so the cast that
    // follows loses nothing.
    if (!(std::fabs(scaled) < 1e15)) return appendNumber(out, rounded(v, kScale[decimals]));
    int64_t k = static_cast<int64_t>(scaled);
    // The sign is written first, because the whole part of -0.5 is 0 and would lose it. A value
    // that rounds to zero has k == 0 and gets no sign.
    if (k < 0) out += '-', k = -k;
    appendNumber(out, k / kUnit[decimals]);
    // With 4 decimals, 1.05 gives k = 10500: whole part 1, frac 500. Dropping trailing zeros
    // leaves frac 5 and n = 2, and filling from the right gives "05", so the text is 1.05. A zero
    // frac must return first, or the zero-dropping loop would never end.
    int64_t frac = k % kUnit[decimals];
    if (frac == 0) return;
    char digits[8];
    int n = decimals;
    while (frac % 10 == 0) frac /= 10, --n;
    for (int i = n - 1; i >= 0; --i) digits[i] = static_cast<char>('0' + frac % 10), frac /= 10;
    out += '.';
    out.append(digits, static_cast<size_t>(n));
}

// Borrows the string it appends to. One flag is enough for nested objects: open() sets it for the
// inner object, and close() clears it, so the outer object's next key gets its comma.
struct Writer {
    std::string& out;
    bool first = true;

    void raw(std::string_view s) { out += s; }
    void world(float v) { appendRounded(out, v, 4); }
    void pixels(float v) { appendRounded(out, v, 2); }
    void integer(int64_t v) { appendNumber(out, v); }
    void string(std::string_view s) { appendString(out, s); }
    void boolean(bool b) { out += b ? "true" : "false"; }
    void vec(Vec3 v) {
        out += '[';
        world(v.x), out += ',', world(v.y), out += ',', world(v.z);
        out += ']';
    }
    void quat(Quat q) {
        out += '[';
        world(q.x), out += ',', world(q.y), out += ',', world(q.z), out += ',', world(q.w);
        out += ']';
    }
    void color(Color c) {
        out += '[';
        world(c.r), out += ',', world(c.g), out += ',', world(c.b), out += ',', world(c.a);
        out += ']';
    }
    void rect(const ScreenRect& r) {
        out += '[';
        pixels(r.x), out += ',', pixels(r.y), out += ',', pixels(r.width), out += ',', pixels(r.height);
        out += ']';
    }
    // "name": (the value follows), with the comma before every member but an object's first.
    void key(std::string_view k) {
        if (!first) out += ',';
        first = false;
        out += '"';
        // The key goes out unescaped, so it must hold no quote, backslash or control character;
        // the callers here pass plain literals.
        out += k;
        out += "\":";
    }
    void open() { out += '{', first = true; }
    void close() { out += '}', first = false; }
};

// A value that is not in the enum's name table reads as "center".
std::string_view alignmentName(platform::TextAlignment a) {
    for (const auto& n : platform::EnumNames<platform::TextAlignment>::values)
        if (n.value == static_cast<int>(a)) return n.name;
    return "center";
}

std::string_view networkLabel(platform::ads::Network n) {
    return n == platform::ads::Network::AdMob ? "AdMob" : "ironSource";
}

// Members shared by all shapes come first, then those of the kind. A mesh holds only ranges into
// the model's shared vertex and index arrays, so `it` must belong to `m`.
void item3d(Writer& w, const ScreenModel& m, const Item3D& it) {
    w.open();
    w.key("kind"), w.string(shapeKindName(it.kind));
    w.key("object"), w.string(it.object);
    w.key("position"), w.vec(it.position);
    w.key("rotation"), w.quat(it.rotation);
    w.key("scale"), w.vec(it.scale);
    w.key("color"), w.color(it.color);
    switch (it.kind) {
        case ShapeKind::Box:
            w.key("center"), w.vec(it.center);
            w.key("size"), w.vec(it.size);
            break;
        case ShapeKind::Sphere:
            w.key("center"), w.vec(it.center);
            w.key("radius"), w.world(it.radius);
            break;
        case ShapeKind::Capsule:
            w.key("center"), w.vec(it.center);
            w.key("radius"), w.world(it.radius);
            w.key("height"), w.world(it.height);
            w.key("direction"), w.integer(it.direction);
            break;
        case ShapeKind::Mesh:
            // The coordinates are one flat array, not triples: two vertices give six numbers in a
            // row.
            w.key("vertices"), w.raw("[");
            for (uint32_t i = 0; i < it.vertexCount; ++i) {
                const Vec3 v = m.meshVertices[it.firstVertex + i];
                if (i) w.raw(",");
                w.world(v.x), w.raw(","), w.world(v.y), w.raw(","), w.world(v.z);
            }
            w.raw("]");
            w.key("triangles"), w.raw("[");
            for (uint32_t i = 0; i < it.indexCount; ++i) {
                if (i) w.raw(",");
                w.integer(m.meshIndices[it.firstIndex + i]);
            }
            w.raw("]");
            break;
    }
    // Written only when true; a missing member stands for false, and a mesh never carries it.
    if (it.kind != ShapeKind::Mesh && it.trigger) w.key("trigger"), w.boolean(true);
    w.close();
}

void item2d(Writer& w, const Item2D& it) {
    w.open();
    w.key("kind"), w.string(uiKindName(it.kind));
    w.key("canvas"), w.integer(it.canvas);
    w.key("object"), w.string(it.object);
    w.key("rect"), w.rect(it.rect);
    switch (it.kind) {
        case UiKind::Image: w.key("color"), w.color(it.color); break;
        case UiKind::RawImage:
            w.key("color"), w.color(it.color);
            w.key("texture"), w.string(it.texture);
            break;
        case UiKind::Text:
            w.key("text"), w.string(it.text);
            w.key("fontSize"), w.integer(it.fontSize);
            w.key("alignment"), w.string(alignmentName(it.alignment));
            w.key("color"), w.color(it.color);
            break;
        case UiKind::Button: w.key("interactable"), w.boolean(it.interactable); break;
        case UiKind::Dropdown:
            w.key("selected"), w.integer(it.selected);
            w.key("options"), w.integer(it.optionCount);
            w.key("text"), w.string(it.text);
            break;
    }
    w.close();
}

// Commas between the items are placed here, those inside an item by its Writer. An empty list
// still gives [].
template <class List, class Fn>
void list(std::string& out, const List& items, Fn&& fn) {
    out += '[';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        Writer w{out};
        fn(w, items[i]);
    }
    out += ']';
}

}  // namespace

// Each section ends up as one complete JSON value, with null or [] where there is nothing to show,
// so it can be placed after its key as it stands.
void writeSections(const ScreenModel& m, SectionTexts& out) {
    for (auto& s : out) s.clear();
    // The enum value is the index, so Section and kSectionInfo must keep the same order.
    auto at = [&](Section s) -> std::string& { return out[static_cast<size_t>(s)]; };
    {
        std::string& s = at(Section::Screen);
        // The int64_t picks the overload: a plain int converts equally well to double and to
        // int64_t, and the call would not compile.
        s += '[', appendNumber(s, int64_t{m.width}), s += ',', appendNumber(s, int64_t{m.height}), s += ']';
    }
    appendNumber(at(Section::Frame), int64_t{m.frame});
    appendRounded(at(Section::Time), m.time, 6);
    appendRounded(at(Section::GameTime), m.gameTime, 6);
    appendString(at(Section::Scene), m.scene);
    {
        Writer w{at(Section::Camera)};
        if (!m.camera.present) {
            w.raw("null");
        } else {
            w.open();
            w.key("object"), w.string(m.camera.object);
            w.key("position"), w.vec(m.camera.position);
            w.key("rotation"), w.quat(m.camera.rotation);
            w.key("euler"), w.vec(m.camera.eulerAngles);
            w.key("fieldOfView"), w.world(m.camera.fieldOfView);
            w.key("near"), w.world(m.camera.near);
            w.key("far"), w.world(m.camera.far);
            w.close();
        }
    }
    list(at(Section::Items3D), m.items3d, [&](Writer& w, const Item3D& it) { item3d(w, m, it); });
    list(at(Section::Canvases), m.canvases, [](Writer& w, const CanvasView& c) {
        w.open();
        w.key("object"), w.string(c.object);
        w.key("renderMode"), w.string(c.renderMode == platform::RenderMode::Overlay ? "overlay" : "camera");
        w.close();
    });
    list(at(Section::Items2D), m.items2d, [](Writer& w, const Item2D& it) { item2d(w, it); });
    list(at(Section::Banners), m.banners, [](Writer& w, const BannerItem& b) {
        w.open();
        w.key("network"), w.string(networkLabel(b.network));
        w.key("format"), w.string(platform::ads::adFormatName(b.format));
        w.key("position"), w.string(b.position);
        w.key("unitId"), w.string(b.unitId);
        w.key("rect"), w.rect(b.rect);
        w.close();
    });
    {
        Writer w{at(Section::FullScreen)};
        if (!m.fullScreen.format) {
            w.raw("null");
        } else {
            w.open();
            w.key("format"), w.string(platform::ads::adFormatName(*m.fullScreen.format));
            w.key("network"), w.string(networkLabel(m.fullScreen.network));
            // Three decimals, which Writer has no method for, so the number goes straight to its
            // string; key() has already placed the comma and the colon.
            w.key("secondsShown"), appendRounded(w.out, m.fullScreen.secondsShown, 3);
            w.key("rewardPending"), w.boolean(m.fullScreen.rewardPending);
            w.close();
        }
    }
    list(at(Section::Natives), m.natives, [](Writer& w, const NativePanel& n) {
        w.open();
        w.key("panel"), w.string(n.panel);
        w.key("headline"), w.string(n.headline);
        w.key("advertiser"), w.string(n.advertiser);
        w.key("callToAction"), w.string(n.callToAction);
        // The key is written in both cases; a panel without a rectangle gets null.
        w.key("rect");
        if (n.hasRect)
            w.rect(n.rect);
        else
            w.raw("null");
        w.close();
    });
}

}  // namespace sim::live
