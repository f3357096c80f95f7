/*
 * Implements the spoil tests declared in the header, each comparing an element after an edit with
 * the element it comes from, and builds the triangles a vertex move would give without touching
 * the mesh. In 2D the area sign comes from the exact predicate and the flattening bound is checked
 * on doubles. In 3D both flattening and flipping use the unnormalised cross product of the two
 * edges leaving the first vertex. is_triangle_spoiled combines the flattening test of the new
 * triangle with the flip test of the pair, and every template is instantiated here for dimensions
 * 2 and 3.
 */
#include <calvex/modifier_common/geometric_validity.hpp>

#include <algorithm>

#include <lumbra/geometry/predicates.hpp>
#include <lumbra/geometry/vector.hpp>

namespace
{
    using namespace morvel;

    // Its length is twice the area and its direction follows the vertex order, so listing the
    // vertices in reverse reverses it.
    Vector3D area_vector( const Triangle3D& triangle )
    {
        const auto& v = triangle.vertices();
        return Vector3D{ v[0], v[1] }.cross( Vector3D{ v[0], v[2] } );
    }

    // Never negative. For example, corners (0,0), (2,0) and (0,1) give 2 in either dimension.
    template < index_t dimension >
    double twice_area( const Triangle< dimension >& triangle )
    {
        const auto& v = triangle.vertices();
        if constexpr( dimension == 2 )
        {
            return std::fabs( dot_perpendicular(
                Vector2D{ v[0], v[1] }, Vector2D{ v[0], v[2] } ) );
        }
        else
        {
            return area_vector( triangle ).length();
        }
    }

    // Zero and any other value map to zero, so a zero sign before an edit never matches a nonzero
    // sign after it.
    Side opposite( Side side )
    {
        switch( side )
        {
        case Side::positive:
            return Side::negative;
        case Side::negative:
            return Side::positive;
        default:
            return Side::zero;
        }
    }
} // namespace

namespace morvel
{
    template < index_t dimension >
    bool is_triangle_flattened( const Triangle< dimension >& triangle )
    {
        if constexpr( dimension == 2 )
        {
            // An exactly collinear 2D triangle is flattened whatever the rounded area below would
            // say.
            if( triangle_area_sign( triangle ) == Side::zero )
            {
                return true;
            }
        }
        const auto& v = triangle.vertices();
        const auto longest2 =
            std::max( { Vector< dimension >{ v[0], v[1] }.length2(),
                Vector< dimension >{ v[1], v[2] }.length2(),
                Vector< dimension >{ v[2], v[0] }.length2() } );
        // The negated comparison also treats a NaN squared length as flattened, besides three
        // coinciding corners.
        if( !( longest2 > 0. ) )
        {
            return true;
        }
        // Twice the area over the squared longest edge is the height over that edge divided by its
        // length. For example, (0,0), (1,0), (0,1e-11) give 1e-11 <= 1e-10 times 1, so the
        // triangle is flattened.
        return twice_area( triangle ) <= FLATTENED_TRIANGLE_RATIO * longest2;
    }

    template < index_t dimension >
    bool is_triangle_flipped( const Triangle< dimension >& before,
        const Triangle< dimension >& after )
    {
        if constexpr( dimension == 2 )
        {
            // Only a nonzero exact sign before can flip, and only into its exact opposite; a zero
            // sign after is left to the flattening test.
            const auto sign_before = triangle_area_sign( before );
            return sign_before != Side::zero
                   && triangle_area_sign( after ) == opposite( sign_before );
        }
        else
        {
            // A triangle without area before gives a zero vector and so a zero dot product, which
            // is never a flip.
            return area_vector( before ).dot( area_vector( after ) ) < 0.;
        }
    }

    template < index_t dimension >
    bool is_triangle_spoiled( const Triangle< dimension >& before,
        const Triangle< dimension >& after )
    {
        // Only the triangle after is tested for flattening, so a flat triangle that gains area is
        // not spoiled.
        return is_triangle_flattened( after )
               || is_triangle_flipped( before, after );
    }

    bool is_tetrahedron_inverted( const std::array< Point3D, 4 >& before,
        const std::array< Point3D, 4 >& after )
    {
        // The sign after is tested first: a flat tetrahedron after is inverted whatever it was
        // before, and the sign before is then not computed.
        const auto sign_after =
            tetrahedron_volume_sign( after[0], after[1], after[2], after[3] );
        if( sign_after == Side::zero )
        {
            return true;
        }
        const auto sign_before = tetrahedron_volume_sign(
            before[0], before[1], before[2], before[3] );
        // A zero volume before maps to zero, which cannot equal the nonzero sign after, so a flat
        // tetrahedron that gains volume is not inverted.
        return sign_after == opposite( sign_before );
    }

    template < index_t dimension >
    std::vector< Triangle< dimension > > triangles_after_move_point(
        const TriangulatedSurface< dimension >& mesh, index_t vertex,
        const Point< dimension >& point )
    {
        std::vector< Triangle< dimension > > result;
        // There is one triangle per corner at the vertex, so result[i] matches the i-th corner of
        // polygons_around_vertex.
        for( const auto& corner : mesh.polygons_around_vertex( vertex ) )
        {
            auto vertices = mesh.triangle( corner.polygon ).vertices();
            // corner.vertex is the moved vertex's local index, so only that corner changes and the
            // vertex order, and with it the orientation, is kept.
            vertices[corner.vertex] = point;
            result.emplace_back( vertices[0], vertices[1], vertices[2] );
        }
        return result;
    }

    template bool is_triangle_flattened( const Triangle< 2 >& );
    template bool is_triangle_flattened( const Triangle< 3 >& );
    template bool is_triangle_flipped(
        const Triangle< 2 >&, const Triangle< 2 >& );
    template bool is_triangle_flipped(
        const Triangle< 3 >&, const Triangle< 3 >& );
    template bool is_triangle_spoiled(
        const Triangle< 2 >&, const Triangle< 2 >& );
    template bool is_triangle_spoiled(
        const Triangle< 3 >&, const Triangle< 3 >& );
    template std::vector< Triangle< 2 > > triangles_after_move_point(
        const TriangulatedSurface< 2 >&, index_t, const Point< 2 >& );
    template std::vector< Triangle< 3 > > triangles_after_move_point(
        const TriangulatedSurface< 3 >&, index_t, const Point< 3 >& );
} // namespace morvel
