/*
 * Relaxes BRep surfaces with a relaxer that adds a tangent-plane picture and extra swap checks to
 * the generic SurfaceRelaxer. compute_parameterization projects a vertex's ring onto the plane
 * normal to its mean triangle normal and writes the 2D positions into the mesh's "2d" vertex
 * attribute, which point2d reads back. custom_swaping_check accepts a swap only when it folds
 * nothing and plane_normal_check finds the new triangles agree with the end vertices' normals
 * almost as well as the old ones did. relax_surfaces runs relax_surface_list with this relaxer
 * type over all surfaces or the listed ones.
 */
#include <fenwold/surface/3d/relax.hpp>

#include <algorithm>
#include <cmath>
#include <string_view>

#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <lumbra/model/brep.hpp>

#include <calvex/modifier_common/fold_detection.hpp>

#include <fenwold/surface/2d/relax_stage.hpp>
#include <fenwold/surface/3d/brep_surface_relaxer.hpp>
#include <lumbra/basic/tolerances.hpp>

namespace
{
    // Found or created on the mesh, so a mesh that already carries it gets it reused and
    // overwritten.
    constexpr std::string_view PARAMETERIZATION_ATTRIBUTE = "2d";
    // Neighbouring triangles whose normals agree this well are nearly
    // coplanar: a swap between them cannot fold the surface.
    constexpr double COPLANAR_DOT = 0.9;
    // How much a swap across a crease may lower the agreement of its
    // triangles with the vertex normals.
    constexpr double NORMAL_AGREEMENT_SLACK = 0.1;

    /// The normalised sum of the normals of the listed triangles but the two
    /// skipped, in the order listed (see BRepSurfaceRelaxer::vertex_normal).
    template < typename Corners >
    std::optional< morvel::BRepSurfaceRelaxer::VertexNormal > summed_normal(
        const morvel::TriangulatedSurface3D& mesh, const Corners& corners,
        morvel::index_t skipped0, morvel::index_t skipped1 )
    {
        // Starts with no triangles counted; each usable triangle normal adds to the sum and to
        // count.
        morvel::BRepSurfaceRelaxer::VertexNormal result;
        for( const auto& corner : corners )
        {
            if( corner.polygon == skipped0 || corner.polygon == skipped1 )
            {
                continue;
            }
            if( const auto normal = mesh.polygon_normal( corner.polygon ) )
            {
                result.normal += *normal;
                result.count++;
            }
        }
        // No usable triangle: count stays 0 and the normal is left unnormalised, which callers
        // tell apart by count.
        if( result.count == 0 )
        {
            return result;
        }
        const auto length = result.normal.length();
        // Normals that cancel give empty, which is distinct from the count 0 result above.
        if( !( length > NULL_LENGTH ) )
        {
            return std::nullopt;
        }
        result.normal = morvel::Vector3D{ result.normal / length };
        return result;
    }
} // namespace

namespace morvel
{
    struct BRepSurfaceRelaxer::Impl
    {
        explicit Impl( const TriangulatedSurface3D& mesh )
            : parameterization(
                mesh.vertex_attribute_manager()
                    .find_or_create_attribute< VariableAttribute, Point2D >(
                        PARAMETERIZATION_ATTRIBUTE, Point2D{},
                        { true, false } ) )
        {
        }

        std::shared_ptr< VariableAttribute< Point2D > > parameterization;
    };

    BRepSurfaceRelaxer::BRepSurfaceRelaxer( const BRep& model,
        BRepGeometricModifier& modifier, const Surface3D& surface,
        const Metric< 3 >& metric )
        : SurfaceRelaxer( model, modifier, surface, &metric ),
          impl_( std::make_unique< Impl >( mesh() ) )
    {
    }

    BRepSurfaceRelaxer::BRepSurfaceRelaxer( const BRep& model,
        BRepGeometricModifier& modifier, const Surface3D& surface )
        : SurfaceRelaxer( model, modifier, surface, nullptr ),
          impl_( std::make_unique< Impl >( mesh() ) )
    {
    }

    // Releases "2d" without removing it from the mesh.
    BRepSurfaceRelaxer::~BRepSurfaceRelaxer() = default;

    bool BRepSurfaceRelaxer::compute_parameterization(
        index_t vertex, const Ring& ring )
    {
        // The ring is the vertex's fan as polygons_around_vertex gives it:
        // the same sum as vertex_normal, without walking the fan again.
        const auto normal = summed_normal( mesh(), ring, NO_ID, NO_ID );
        // Without a normal there is no tangent plane, so the vertex gets no picture and the caller
        // is told so.
        if( !normal || normal->count == 0 )
        {
            return false;
        }
        const auto& n = normal->normal;
        // Any unit vector of the tangent plane serves as first axis (the
        // smoothing decisions do not depend on a rotation of the picture);
        // the coordinate axis least aligned with the normal, projected,
        // always gives one.
        local_index_t axis = 0;
        // Picks the component of smallest magnitude; its square is at most 1/3, so the projected
        // axis keeps a length of at least sqrt(2/3) and normalize never works on a near-zero
        // vector. Example: n = (0,0.6,0.8) picks axis 0, u = (1,0,0), w = n×u = (0,0.8,-0.6).
        for( local_index_t c = 1; c < 3; c++ )
        {
            if( std::fabs( n.value( c ) ) < std::fabs( n.value( axis ) ) )
            {
                axis = c;
            }
        }
        Vector3D along;
        along.set_value( axis, 1. );
        const auto u = ( along - n * n.value( axis ) ).normalize();
        const auto w = n.cross( u );
        auto& picture = *impl_->parameterization;
        const auto& mesh = this->mesh();
        const auto& centre = mesh.point( vertex );
        // The centre vertex sits at the origin of its own picture; the ring neighbours are placed
        // around it.
        picture.set_value( vertex, Point2D{} );
        for( const auto& corner : ring )
        {
            const auto other =
                mesh.polygon_edge_vertex( PolygonEdge{ corner }, 1 );
            const Vector3D offset{ centre, mesh.point( other ) };
            const auto distance = offset.length();
            // The offset is projected onto the tangent plane only for its direction and then
            // scaled by the true 3D distance, so distances to the centre are kept. Example with n
            // = (0,0.6,0.8) and offset (0,0,2): direction (0,-0.8,0.6), picture point (0,-2),
            // still at distance 2.
            const auto direction = ( offset - n * offset.dot( n ) ).normalize();
            picture.set_value( other, Point2D{ { distance * direction.dot( u ),
                                          distance * direction.dot( w ) } } );
        }
        return true;
    }

    const Point2D& BRepSurfaceRelaxer::point2d( index_t vertex ) const
    {
        // A vertex never parameterised reads the attribute default, or whatever an earlier call
        // wrote for it.
        return impl_->parameterization->value( vertex );
    }

    bool BRepSurfaceRelaxer::custom_swaping_check(
        const SwapingData& data ) const
    {
        // The fold test runs first; plane_normal_check only runs when it passes.
        return !does_swap_fold( mesh(), data.polygon_edges[2].edge )
               && plane_normal_check( data );
    }

    bool BRepSurfaceRelaxer::plane_normal_check( const SwapingData& data ) const
    {
        // Any LumbraException thrown by the mesh queries below rejects the swap.
        try
        {
            const auto& mesh = this->mesh();
            const auto& edge = data.polygon_edges[2].edge;
            const auto first = edge.polygon;
            const auto n = mesh.polygon_normal( first );
            if( !n )
            {
                // Without a normal on either triangle this check gives no veto and leaves the
                // decision to the fold test.
                return true;
            }
            const auto second = mesh.polygon_adjacent( edge ).value();
            const auto n_second = mesh.polygon_normal( second );
            if( !n_second )
            {
                return true;
            }
            // Example: normals 25° apart have a dot of about 0.906, above 0.9, so the swap is
            // accepted at once.
            if( n->dot( *n_second ) > COPLANAR_DOT )
            {
                return true;
            }
            const auto a_vertex = mesh.polygon_edge_vertex( edge, 0 );
            const auto b_vertex = mesh.polygon_edge_vertex( edge, 1 );
            const auto& a = mesh.point( a_vertex );
            const auto& b = mesh.point( b_vertex );
            const auto& c = data.polygon_edges[0].point;
            const auto& d = data.adjacent_edges[0].point;
            const auto n1 =
                Vector3D{ a, d }.cross( Vector3D{ a, c } ).normalize();
            const auto n2 =
                Vector3D{ b, c }.cross( Vector3D{ b, d } ).normalize();
            // a and b end the current diagonal, c and d are the opposite corners; n1 and n2 are
            // the normals of the triangles after the swap, and pointing apart means the swap
            // folds.
            if( n1.dot( n2 ) < 0. )
            {
                return false;
            }
            // A vertex that only the two triangles hold takes their own
            // mean normal: the new triangles must still agree with it.
            const auto end_normal =
                [&]( index_t vertex ) -> std::optional< Vector3D > {
                // The two triangles being swapped are excluded, so the normal reflects only the
                // rest of the fan.
                const auto around = vertex_normal( vertex, first, second );
                if( !around )
                {
                    return std::nullopt;
                }
                if( around->count > 0 )
                {
                    return around->normal;
                }
                // Falls back to the mean of the two old triangle normals.
                const auto sum = *n + *n_second;
                const auto length = sum.length();
                if( !( length > NULL_LENGTH ) )
                {
                    return std::nullopt;
                }
                return Vector3D{ sum / length };
            };
            const auto na_found = end_normal( a_vertex );
            if( !na_found )
            {
                return false;
            }
            const auto nb_found = end_normal( b_vertex );
            if( !nb_found )
            {
                return false;
            }
            const auto& na = *na_found;
            const auto& nb = *nb_found;
            const auto worst_old =
                std::min( std::min( n_second->dot( nb ), n_second->dot( na ) ),
                    std::min( n->dot( nb ), n->dot( na ) ) );
            // Each new triangle holds only one of a and b, so only n1 with na and n2 with nb are
            // compared. Example: worst_old 0.8 accepts a worst_new of 0.75 (0.7 is not above it)
            // and rejects 0.65.
            const auto worst_new = std::min( n2.dot( nb ), n1.dot( na ) );
            // A comparison with a NaN accepts.
            return !( worst_old - NORMAL_AGREEMENT_SLACK > worst_new );
        }
        catch( const LumbraException& )
        {
            // A failed query is treated as a rejected swap, never an accepted one.
            return false;
        }
    }

    std::optional< BRepSurfaceRelaxer::VertexNormal >
    BRepSurfaceRelaxer::vertex_normal(
        index_t vertex, index_t skipped0, index_t skipped1 ) const
    {
        // The full fan around the vertex is summed, leaving out the two skipped triangles.
        return summed_normal( mesh(), mesh().polygons_around_vertex( vertex ),
            skipped0, skipped1 );
    }

    void relax_surfaces( const BRep& model, BRepGeometricModifier& modifier,
        const Metric< 3 >& metric )
    {
        // Covers every surface of the model, in model order.
        detail::relax_surface_list< BRepSurfaceRelaxer >(
            model, modifier, metric, detail::all_surfaces( model ) );
    }

    void relax_surfaces( const BRep& model, BRepGeometricModifier& modifier,
        const Metric< 3 >& metric, std::span< const uuid > surfaces )
    {
        detail::relax_surface_list< BRepSurfaceRelaxer >(
            model, modifier, metric, surfaces );
    }
} // namespace morvel
