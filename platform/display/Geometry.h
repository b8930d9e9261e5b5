#pragma once

#include <algorithm>
#include <initializer_list>

namespace platform::display {

// A position in some object's coordinate space (stage units unless said otherwise).
struct Point {
    float x = 0;
    float y = 0;

    bool operator==(const Point&) const = default;
};

// An axis-aligned rectangle; left and top edges belong to it, right and bottom edges do not.
struct Rectangle {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;

    float left() const { return x; }
    float top() const { return y; }
    float right() const { return x + width; }
    float bottom() const { return y + height; }
    bool isEmpty() const { return width <= 0 || height <= 0; }

    // True when the point lies inside (left/top inclusive, right/bottom exclusive).
    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < right() && p.y < bottom(); }

    // The smallest rectangle that holds both; an empty rectangle counts as its corner point.
    Rectangle united(const Rectangle& other) const {
        const float l = std::min(x, other.x);
        const float t = std::min(y, other.y);
        return {l, t, std::max(right(), other.right()) - l, std::max(bottom(), other.bottom()) - t};
    }

    // The overlap of both, or an empty rectangle when they do not overlap.
    Rectangle intersection(const Rectangle& other) const {
        const float l = std::max(x, other.x);
        const float t = std::max(y, other.y);
        const float r = std::min(right(), other.right());
        const float b = std::min(bottom(), other.bottom());
        if (r <= l || b <= t) {
            return {l, t, 0, 0};
        }
        return {l, t, r - l, b - t};
    }

    // The rectangle around the given points.
    static Rectangle around(std::initializer_list<Point> points) {
        float l = points.begin()->x, t = points.begin()->y, r = l, b = t;
        for (const Point& p : points) {
            l = std::min(l, p.x);
            t = std::min(t, p.y);
            r = std::max(r, p.x);
            b = std::max(b, p.y);
        }
        return {l, t, r - l, b - t};
    }

    bool operator==(const Rectangle&) const = default;
};

}  // namespace platform::display
