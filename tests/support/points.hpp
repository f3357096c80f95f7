#pragma once
// Short point constructors for tests that spell out many coordinates.

#include <lumbra/geometry/point.hpp>

namespace morvel::test
{
    [[nodiscard]] inline Point2D p2( double x, double y )
    {
        return Point2D{ { x, y } };
    }

    [[nodiscard]] inline Point3D p3( double x, double y, double z )
    {
        return Point3D{ { x, y, z } };
    }
} // namespace morvel::test
