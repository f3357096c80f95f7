/*
 * Finds, among the listed surfaces, the first pair of triangles from two different surfaces that
 * meet beyond their tied vertices. first_surfaces_meeting boxes each surface and pairs surfaces
 * through a tree over those boxes. For each surface it keeps only the triangles whose boxes meet a
 * partner's box, with their tied form and a tree over them, then crosses the two trees of each
 * pair in parallel. Each pair keeps its smallest meeting triangle pair in its own slot, and the
 * slots are read in pair order.
 */
#include <fenwold/core/internal/surfaces_meeting.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include <lumbra/geometry/aabb.hpp>
#include <lumbra/geometry/bounding_box.hpp>
#include <lumbra/geometry/triangle.hpp>
#include <lumbra/geometry/triangles_meeting.hpp>
#include <lumbra/mesh/surface_mesh.hpp>

#include <task/async/parallel.hpp>

namespace
{
    using namespace morvel;

    /// A triangle of a surface, its corners tied to their unique vertices.
    TiedTriangle tied_triangle(
        const BRep& model, const Surface3D& surface, index_t polygon )
    {
        const auto& mesh = surface.mesh();
        std::array< Point3D, 3 > points;
        std::array< index_t, 3 > unique{};
        for( local_index_t k = 0; k < 3; k++ )
        {
            // Each corner is paired with its model-wide unique vertex, the tie through which
            // triangles of two surfaces count as sharing that corner.
            const auto vertex = mesh.polygon_vertex( { polygon, k } );
            points[k] = mesh.point( vertex );
            unique[k] =
                model.unique_vertex( { surface.component_id(), vertex } );
        }
        return { Triangle3D{ points[0], points[1], points[2] }, unique };
    }

    // Only active polygons of three vertices are compared; inactive and larger polygons are
    // skipped everywhere below.
    bool is_triangle( const SurfaceMesh3D& mesh, index_t polygon )
    {
        return mesh.is_polygon_active( polygon )
               && mesh.nb_polygon_vertices( polygon ) == 3;
    }

    BoundingBox3D polygon_box( const SurfaceMesh3D& mesh, index_t polygon )
    {
        BoundingBox3D box;
        for( const auto vertex : mesh.polygon_vertices( polygon ) )
        {
            box.add_point( mesh.point( vertex ) );
        }
        return box;
    }

    /// The box of the surface's vertices, a cheaper bound of its triangles
    /// than their boxes: a surface without triangles gets an empty box.
    BoundingBox3D surface_box( const SurfaceMesh3D& mesh )
    {
        // The scan stops at the first active triangle, so the default box is returned only when
        // the surface has none at all.
        index_t first = 0;
        while( first < mesh.nb_polygons() && !is_triangle( mesh, first ) )
        {
            first++;
        }
        if( first == mesh.nb_polygons() )
        {
            return {};
        }
        return mesh.bounding_box();
    }

    /// The triangles of one surface that may meet another surface (their
    /// boxes meet the box of one of its partners) and a tree over them:
    /// element k of the tree is triangles[k], read once into tied[k]. Most
    /// triangles of a surface lie away from the others' boxes, so the
    /// trees stay small.
    struct Candidates
    {
        std::vector< index_t > triangles;
        std::vector< TiedTriangle > tied;
        std::unique_ptr< AABBTree3D > tree;
    };

    Candidates candidates( const BRep& model, const Surface3D& surface,
        std::span< const BoundingBox3D > partner_boxes )
    {
        const auto& mesh = surface.mesh();
        Candidates result;
        std::vector< BoundingBox3D > boxes;
        for( index_t p = 0; p < mesh.nb_polygons(); p++ )
        {
            if( !is_triangle( mesh, p ) )
            {
                continue;
            }
            // A triangle is kept when its box meets any partner box; its index and box are pushed
            // in step, so position k of triangles, boxes and later tied names the same triangle.
            const auto box = polygon_box( mesh, p );
            if( std::any_of( partner_boxes.begin(), partner_boxes.end(),
                    [&box]( const BoundingBox3D& partner ) {
                        return partner.intersects( box );
                    } ) )
            {
                result.triangles.push_back( p );
                boxes.push_back( box );
            }
        }
        // Points and unique vertices are read only after the filter, once per kept triangle, never
        // for triangles away from every partner.
        result.tied.reserve( result.triangles.size() );
        for( const auto p : result.triangles )
        {
            result.tied.push_back( tied_triangle( model, surface, p ) );
        }
        result.tree = std::make_unique< AABBTree3D >( boxes );
        return result;
    }

    using TrianglePair = std::pair< index_t, index_t >;

    struct PairMeeting
    {
        TrianglePair triangles{ NO_ID, NO_ID };
        Point3D point;
    };
} // namespace

namespace morvel::detail
{
    std::optional< SurfacesMeeting > first_surfaces_meeting(
        const BRep& model, std::span< const Surface3D* const > surfaces )
    {
        const auto nb_surfaces = static_cast< index_t >( surfaces.size() );
        std::vector< BoundingBox3D > boxes( nb_surfaces );
        async::parallel_for< index_t >( 0, nb_surfaces, 1, [&]( index_t s ) {
            boxes[s] = surface_box( surfaces[s]->mesh() );
        } );
        // Pairs of surfaces whose boxes meet, in list order.
        std::vector< std::pair< index_t, index_t > > pairs;
        // The callback only records each reported pair of surface indices; those indices then
        // address partner_boxes, candidates_of and found.
        AABBTree3D{ boxes }.compute_self_element_bbox_intersections(
            [&pairs]( index_t first, index_t second ) {
                pairs.emplace_back( first, second );
                return false;
            } );
        if( pairs.empty() )
        {
            return std::nullopt;
        }
        std::vector< std::vector< BoundingBox3D > > partner_boxes(
            nb_surfaces );
        // Each pair adds its boxes on both sides, so a surface collects the box of every surface
        // it is paired with.
        for( const auto& [first, second] : pairs )
        {
            partner_boxes[first].push_back( boxes[second] );
            partner_boxes[second].push_back( boxes[first] );
        }
        std::vector< Candidates > candidates_of( nb_surfaces );
        async::parallel_for< index_t >( 0, nb_surfaces, 1, [&]( index_t s ) {
            // Surfaces in no pair keep a default Candidates with a null tree; every surface named
            // by a pair has partners, so the trees read for s and t below exist.
            if( !partner_boxes[s].empty() )
            {
                candidates_of[s] =
                    candidates( model, *surfaces[s], partner_boxes[s] );
            }
        } );
        // One slot per pair, so that the meeting named does not depend on
        // the order the tasks end in.
        std::vector< PairMeeting > found( pairs.size() );
        async::parallel_for< std::size_t >(
            0, pairs.size(), 1, [&]( std::size_t k ) {
                const auto [s, t] = pairs[k];
                auto& best = found[k];
                const auto& mine = candidates_of[s];
                const auto& theirs = candidates_of[t];
                mine.tree->compute_other_element_bbox_intersections(
                    *theirs.tree, [&]( index_t left, index_t right ) {
                        const auto a = mine.triangles[left];
                        const auto b = theirs.triangles[right];
                        const TrianglePair candidate{ a, b };
                        // Keeps the smallest meeting pair (mine, theirs) in lexicographic order: a
                        // candidate above the best found so far skips the exact test. With best
                        // (8, 39), candidate (8, 40) is skipped, while (7, 50) is tested and
                        // replaces it if the triangles meet.
                        if( best.triangles.first != NO_ID
                            && best.triangles < candidate )
                        {
                            return false;
                        }
                        if( auto point = tied_triangles_meeting(
                                mine.tied[left], theirs.tied[right] ) )
                        {
                            best = { candidate, *point };
                        }
                        return false;
                    } );
            } );
        // Pairs are read in the order the surface tree reported them; the first pair with a
        // meeting gives the result, its first surface as surface.
        for( std::size_t k = 0; k < pairs.size(); k++ )
        {
            if( found[k].triangles.first != NO_ID )
            {
                return SurfacesMeeting{ pairs[k].first,
                    found[k].triangles.first, pairs[k].second,
                    found[k].triangles.second, found[k].point };
            }
        }
        return std::nullopt;
    }
} // namespace morvel::detail
