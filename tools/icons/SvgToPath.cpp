// Reads one icon a line from standard input, "<row><TAB><svg document on one line>", and writes
// "<row><TAB><hex bytes of JUCE's binary path data>" for each. The outline is every visible fill
// plus every visible stroke turned into its outline, filled with the non-zero winding rule, so
// overlapping strokes and even-odd sources come out as they look. The data ends with "e" and two
// zero bytes.

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <string>
#include <vector>

namespace
{

// A segment holds one point for a line, two for a quadratic and three for a cubic. Where it begins
// isn't stored: that is the end of the segment before, or the contour's start for the first.
struct Segment
{
    juce::Path::Iterator::PathElementType type;
    std::vector<juce::Point<float>> points; // control points, then the end point
};

struct Contour
{
    juce::Point<float> start;
    std::vector<Segment> segments;
    // The closing edge is kept as this flag, not as a segment.
    bool closed = false;
};

// Every element but a sub-path start goes to the newest contour, so one must exist by then: a
// juce::Path begins with a sub-path start even if its first call was lineTo.
std::vector<Contour> splitContours (const juce::Path& path)
{
    std::vector<Contour> contours;
    juce::Path::Iterator it (path);

    while (it.next())
    {
        using E = juce::Path::Iterator;

        switch (it.elementType)
        {
            case E::startNewSubPath:
                contours.push_back ({ { it.x1, it.y1 }, {}, false });
                break;
            case E::lineTo:
                contours.back().segments.push_back ({ E::lineTo, { { it.x1, it.y1 } } });
                break;
            case E::quadraticTo:
                contours.back().segments.push_back ({ E::quadraticTo, { { it.x1, it.y1 }, { it.x2, it.y2 } } });
                break;
            case E::cubicTo:
                contours.back().segments.push_back ({ E::cubicTo, { { it.x1, it.y1 }, { it.x2, it.y2 }, { it.x3, it.y3 } } });
                break;
            case E::closePath:
                contours.back().closed = true;
                break;
        }
    }

    return contours;
}

void appendContour (juce::Path& dest, const Contour& c)
{
    dest.startNewSubPath (c.start);

    for (const auto& s : c.segments)
    {
        const auto& p = s.points;

        if (s.type == juce::Path::Iterator::lineTo)           dest.lineTo (p[0]);
        else if (s.type == juce::Path::Iterator::quadraticTo) dest.quadraticTo (p[0], p[1]);
        else                                                   dest.cubicTo (p[0], p[1], p[2]);
    }

    if (c.closed)
        dest.closeSubPath();
}

// Walks the contour from its end. A line from A to B, then a cubic to C with controls p and q,
// becomes a start at C, a cubic to B with controls q and p, then a line to A.
Contour reversed (const Contour& c)
{
    Contour r;
    r.closed = c.closed;
    auto current = c.start;
    std::vector<juce::Point<float>> ends;

    for (const auto& s : c.segments)
    {
        // After this loop ends[i] is the point where segment i began, which is where its reversed
        // form must end.
        ends.push_back (current);
        current = s.points.back();
    }

    r.start = current;

    for (size_t i = c.segments.size(); i-- > 0;)
    {
        auto s = c.segments[i];
        auto controls = std::vector<juce::Point<float>> (s.points.begin(), s.points.end() - 1);
        std::reverse (controls.begin(), controls.end());
        controls.push_back (ends[i]);
        r.segments.push_back ({ s.type, controls });
    }

    return r;
}

// The sign tells the direction of travel: the square (0,0), (1,0), (1,1), (0,1) sums to 2 and
// gives 1, and its reverse gives -1.
double signedArea (const Contour& c)
{
    juce::Path p;
    appendContour (p, c);
    // An open contour is measured as if closed, since the sum needs the last edge too.
    p.closeSubPath();

    double area = 0;
    juce::PathFlatteningIterator it (p, {}, 0.05f);

    while (it.next())
        area += (double) it.x1 * it.y2 - (double) it.x2 * it.y1;

    return area * 0.5;
}

// Gives each contour the orientation that makes non-zero winding fill what even-odd fills:
// contours nested an even number of times one way, the others the opposite way.
juce::Path evenOddAsNonZero (const juce::Path& path)
{
    auto contours = splitContours (path);
    juce::Path result;

    for (size_t i = 0; i < contours.size(); ++i)
    {
        int depth = 0;
        // One point stands for the whole contour, so the depth is right as long as contours nest
        // without crossing.
        const auto probe = contours[i].start;

        for (size_t j = 0; j < contours.size(); ++j)
        {
            if (i == j)
                continue;

            juce::Path other;
            appendContour (other, contours[j]);
            other.closeSubPath();

            if (other.contains (probe, 0.01f))
                ++depth;
        }

        // For a ring with an island in its hole the depths are 0, 1 and 2, so the directions are
        // positive, negative, positive and the windings 1, 0 and 1: the hole stays empty.
        const bool wantPositive = depth % 2 == 0;
        const bool isPositive = signedArea (contours[i]) > 0;
        appendContour (result, wantPositive == isPositive ? contours[i] : reversed (contours[i]));
    }

    return result;
}

// One stroked piece: its largest contour turned positive, the holes the other way, so that
// pieces that overlap add up under non-zero winding.
juce::Path normalisedPiece (const juce::Path& piece)
{
    auto contours = splitContours (piece);
    double largest = 0;

    for (const auto& c : contours)
    {
        const auto a = signedArea (c);

        // Compared by size but kept with its sign, which decides below for the whole piece: areas
        // of -10 and 4 turn into 10 and -4.
        if (std::abs (a) > std::abs (largest))
            largest = a;
    }

    juce::Path result;

    for (const auto& c : contours)
        appendContour (result, largest >= 0 ? c : reversed (c));

    return result;
}

juce::Path strokeOutline (const juce::Path& path, const juce::PathStrokeType& type)
{
    juce::Path result;

    // Contours are stroked one at a time because normalisedPiece lets a single contour set the
    // direction of all it is given; stroked together, separate pieces running opposite ways could
    // cancel where they overlap.
    for (const auto& c : splitContours (path))
    {
        juce::Path single, stroked;
        appendContour (single, c);
        type.createStrokedPath (stroked, single);
        result.addPath (normalisedPiece (stroked));
    }

    return result;
}

void collect (const juce::Drawable& d, const juce::AffineTransform& outer, juce::Path& out)
{
    // The drawable's own transform applies first, then those of its parents, so nested groups add
    // up on the way down.
    const auto transform = d.getTransform().followedBy (outer);

    if (auto* composite = dynamic_cast<const juce::DrawableComposite*> (&d))
    {
        for (auto* child : composite->getChildren())
            if (auto* drawable = dynamic_cast<const juce::Drawable*> (child))
                collect (*drawable, transform, out);

        return;
    }

    // Drawables that are neither composites nor paths add nothing to the outline.
    if (auto* shape = dynamic_cast<const juce::DrawablePath*> (&d))
    {
        if (! shape->getFill().isInvisible())
        {
            auto fill = shape->getPath();
            auto filled = fill.isUsingNonZeroWinding() ? fill : evenOddAsNonZero (fill);
            filled.applyTransform (transform);
            out.addPath (filled);
        }

        if (! shape->getStrokeFill().isInvisible() && shape->getStrokeType().getStrokeThickness() > 0.0f)
        {
            // Stroked in the shape's own coordinates and transformed afterwards, so the width
            // scales with the shape: 2 under a scale of 3 comes out as 6.
            auto stroked = strokeOutline (shape->getPath(), shape->getStrokeType());
            stroked.applyTransform (transform);
            out.addPath (stroked);
        }
    }
}

} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::string line;
    int failures = 0;

    while (std::getline (std::cin, line))
    {
        const auto tab = line.find ('\t');

        // A line without a tab is skipped silently and does not count as a failure.
        if (tab == std::string::npos)
            continue;

        const auto row = line.substr (0, tab);
        auto xml = juce::parseXML (juce::String::fromUTF8 (line.c_str() + tab + 1));
        std::unique_ptr<juce::Drawable> drawable = xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;

        juce::Path outline;

        if (drawable != nullptr)
            collect (*drawable, {}, outline);

        // Must be set before writing, because the binary data records the winding rule.
        outline.setUsingNonZeroWinding (true);

        // Text that isn't XML, XML that gives no drawable and a drawing with nothing visible all
        // end here; the row gets a message on standard error and no output line.
        if (outline.isEmpty())
        {
            std::cerr << "row " << row << ": no visible outline\n";
            ++failures;
            continue;
        }

        juce::MemoryOutputStream data;
        outline.writePathToStream (data);
        data.writeByte (0);
        data.writeByte (0);

        std::cout << row << '\t' << juce::String::toHexString (data.getData(), (int) data.getDataSize(), 0) << '\n';
    }

    // One failed row makes the exit code 1, though the other rows have still been written.
    return failures == 0 ? 0 : 1;
}
