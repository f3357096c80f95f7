/*
 * Tests BRepSurfaceRelaxer and relax_surfaces on small built models. The cases cover edge swaps at
 * a crease, the 2D picture of a vertex's ring, vertex smoothing that must not fold the surface,
 * and edge collapse under a metric. They also cover the attributes relax_surfaces leaves on a
 * cube's surfaces and quality figures before and after relaxation. Each test builds a BRep, a
 * BRepGeometricModifier on it and a relaxer for one surface. The tests call initialize_data before
 * process_polygons, is_fixed, compute_parameterization or smooth_vertex.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/modifier_model/brep_geometric_modifier.hpp>
#include <calvex/modifier_model/model_validity.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/3d/brep_surface_relaxer.hpp>
#include <fenwold/surface/3d/relax.hpp>
#include <lumbra/geometry/distance.hpp>
#include <lumbra/geometry/normal.hpp>
#include <lumbra/mesh/solid_mesh.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/model/block.hpp>
#include <support/fixtures.hpp>
#include <support/jitter.hpp>
#include <support/model_validator.hpp>
#include <support/points.hpp>
#include <support/relaxation_fixtures.hpp>

#include "../relax_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;
    using Triangles = std::vector< std::array< index_t, 3 > >;

    const TriangulatedSurface3D& mesh_of( const Surface3D& surface )
    {
        // A reference dynamic_cast throws std::bad_cast when the mesh is not a
        // TriangulatedSurface3D, instead of yielding a wrong view.
        return dynamic_cast< const TriangulatedSurface3D& >( surface.mesh() );
    }

    /// Counts the swaps that reach the dimension's own check.
    class CountingRelaxer final : public BRepSurfaceRelaxer
    {
    public:
        using BRepSurfaceRelaxer::BRepSurfaceRelaxer;
        // Counts each call and then defers to the base check, so the swap decisions stay those of
        // BRepSurfaceRelaxer.
        bool custom_swaping_check( const SwapingData& data ) const override
        {
            checked++;
            return BRepSurfaceRelaxer::custom_swaping_check( data );
        }
        // Mutable because the overridden check is const.
        mutable index_t checked{ 0 };
    };

    TEST( BRepSurfaceRelaxerSwap, CreasesFollowTheNormalRule )
    {
        // Triangles (A, B, C) and (B, A, D) meeting at a crease along A-B;
        // vertices 0 to 3 are A, B, C, D.
        struct Case
        {
            std::string name;
            Point3D c;
            Point3D d;
            bool checked;
            bool swapped;
        };
        // No other triangle holds A or B: the mean normal of the two
        // stands for theirs.
        const std::vector< Case > cases{
            // Angles 135 and 45 degrees at A: their sum is exactly pi, which
            // the angles let through; the new triangles would stand square
            // to the mean normal of the old ones, which the normal rule
            // refuses.
            { "angle sum of exactly pi at A", p3( -0.5, 0, 0.5 ),
                p3( 0.25, 0.25, 0 ), true, false },
            // A valley of 53 degrees along A-B turned into a crest along
            // C-D: the new triangles lean less from the mean normal.
            { "valley turned into a crest", p3( 2, 1, 0.5 ), p3( 2, -1, 0.5 ),
                true, true },
            { "angle sum above pi at A", p3( -0.5, 0, 0.5 ), p3( 0.2, 0.25, 0 ),
                false, false },
            // The new triangles would face opposite ways.
            { "folding swap", p3( 0, 0, 0.25 ), p3( 0, 0.25, 0 ), true, false },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            // A = (0, 0, 0) and B = (4, 0, 0) are fixed; only C and D change between cases.
            const std::array< Point3D, 4 > points{ p3( 0, 0, 0 ), p3( 4, 0, 0 ),
                test.c, test.d };
            // The two triangles list the shared edge in opposite orders, A-B and B-A, so they are
            // consistently oriented.
            auto model = triangles_brep(
                points, Triangles{ { 0, 1, 2 }, { 1, 0, 3 } }, false );
            const auto& surface = *model.surfaces().begin();
            const auto& mesh = mesh_of( surface );
            BRepGeometricModifier modifier{ model };
            const ConstantMetric3D metric{ 1. };
            CountingRelaxer relaxer{ model, modifier, surface, metric };
            // value() throws if no polygon edge joins vertices 0 and 1.
            const auto edge = mesh.polygon_edge_from_vertices( 0, 1 ).value();
            // Only the angle sums or the normal rule can refuse.
            ASSERT_TRUE( is_swap_edge_valid( model, surface, edge ).empty() );
            // The swapped pair (C, A, D) and (D, B, C) has a better worst quality than the old
            // pair in every case. A refused swap is therefore refused by the relaxer's own rules,
            // not by quality.
            const auto old_worst =
                std::min( relaxer.compute_quality( mesh.triangle( 0 ) ),
                    relaxer.compute_quality( mesh.triangle( 1 ) ) );
            const auto new_worst = std::min(
                relaxer.compute_quality( { points[2], points[0], points[3] } ),
                relaxer.compute_quality(
                    { points[3], points[1], points[2] } ) );
            ASSERT_LT( old_worst, new_worst );
            relaxer.initialize_data();
            relaxer.process_polygons();
            // A nonzero counter means the custom check was reached. In the case "angle sum above
            // pi at A" the swap is refused before reaching it.
            EXPECT_EQ( relaxer.checked > 0, test.checked );
            // An edge C-D (vertices 2 and 3) exists only if the swap was made.
            EXPECT_EQ( has_edge( mesh, 2, 3 ), test.swapped );
            EXPECT_MODEL_PARTS_VALID( model );
        }
    }

    TEST( BRepSurfaceRelaxerPicture,
        NeighboursKeepTheirDistanceAndTurnCounterClockwise )
    {
        auto model = make_sphere_cap_brep( 3 );
        const auto& surface = *model.surfaces().begin();
        const auto& mesh = mesh_of( surface );
        BRepGeometricModifier modifier{ model };
        const ConstantMetric3D metric{ 0.3 };
        BRepSurfaceRelaxer relaxer{ model, modifier, surface, metric };
        relaxer.initialize_data();
        index_t checked{ 0 };
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            // Fixed vertices are skipped; only free vertices get a ring picture.
            if( relaxer.is_fixed( v ) )
            {
                continue;
            }
            const auto around = mesh.polygons_around_vertex( v );
            const BRepSurfaceRelaxer::Ring ring{ around.begin(), around.end() };
            ASSERT_TRUE( relaxer.compute_parameterization( v, ring ) );
            // The vertex itself sits at the 2D origin.
            EXPECT_EQ( relaxer.point2d( v ), Point2D{} );
            for( const auto& corner : ring )
            {
                // The second vertex of each corner's edge is a ring neighbour. Its 2D distance
                // from the origin must equal its 3D distance from v.
                const auto next =
                    mesh.polygon_edge_vertex( PolygonEdge{ corner }, 1 );
                EXPECT_NEAR( Vector2D{ relaxer.point2d( next ) }.length(),
                    point_point_distance( mesh.point( v ), mesh.point( next ) ),
                    1e-12 );
                const auto vertices = mesh.polygon_vertices( corner.polygon );
                // Each ring triangle must have positive signed area in 2D, which means
                // counter-clockwise.
                EXPECT_GT(
                    triangle_signed_area( { relaxer.point2d( vertices[0] ),
                        relaxer.point2d( vertices[1] ),
                        relaxer.point2d( vertices[2] ) } ),
                    0. );
            }
            checked++;
        }
        // Requiring more than six checked vertices keeps the test from passing with no free vertex
        // at all.
        EXPECT_GT( checked, 6 );
    }

    TEST(
        BRepSurfaceRelaxerVertices, SmoothingTurnsNoTriangleAgainstANeighbour )
    {
        // A free centre (vertex 6) in a hexagon whose corners stand at the
        // given heights, and one triangle outside each hexagon edge, its
        // apex at the given height; no two neighbours face opposite sides.
        struct Case
        {
            std::string name;
            std::array< double, 6 > corners;
            Point3D centre;
            std::array< double, 6 > apices;
            bool moves;
        };
        const std::vector< Case > cases{
            { "gently rolling", { 0.1, -0.1, 0.05, 0, -0.05, 0.1 },
                p3( 0.4, 0.2, 0 ), { 0, 0.1, -0.1, 0, 0.1, 0 }, true },
            // Halfway to its optimal point the centre would turn its
            // triangle on corners 4 and 5 against the one outside them.
            { "steep", { -0.720, 0.451, -0.741, -0.167, -0.571, -0.659 },
                p3( -0.374, -0.452, -0.452 ),
                { 0.010, 0.534, 1.286, -0.155, 1.214, -1.369 }, false },
        };
        for( const auto& test : cases )
        {
            SCOPED_TRACE( test.name );
            std::vector< Point3D > points;
            Triangles triangles;
            for( index_t k = 0; k < 6; k++ )
            {
                // Corners k = 0 to 5 lie on the unit circle at 60-degree steps at the case's
                // heights. The triangles (6, k, k + 1) form a fan around the centre.
                const auto angle = std::numbers::pi / 3. * k;
                points.push_back( p3(
                    std::cos( angle ), std::sin( angle ), test.corners[k] ) );
                triangles.push_back( { 6, k, ( k + 1 ) % 6 } );
            }
            points.push_back( test.centre );
            for( index_t k = 0; k < 6; k++ )
            {
                // Apices 7 + k lie at radius 1.6, midway between two corners. The triangle (k + 1,
                // k, 7 + k) runs the shared edge against the fan triangle's order, keeping the
                // orientation consistent.
                const auto angle = std::numbers::pi / 3. * ( k + 0.5 );
                points.push_back( p3( 1.6 * std::cos( angle ),
                    1.6 * std::sin( angle ), test.apices[k] ) );
                triangles.push_back( { ( k + 1 ) % 6, k, 7 + k } );
            }
            auto model = triangles_brep( points, triangles, true );
            ASSERT_MODEL_VALID( model );
            ASSERT_FALSE( has_folded_surface( model ) );
            const auto& surface = *model.surfaces().begin();
            const auto& mesh = mesh_of( surface );
            BRepGeometricModifier modifier{ model };
            BRepSurfaceRelaxer relaxer{ model, modifier, surface };
            relaxer.initialize_data();
            const index_t centre = 6;
            ASSERT_FALSE( relaxer.is_fixed( centre ) );
            const auto around = mesh.polygons_around_vertex( centre );
            relaxer.smooth_vertex( centre, { around.begin(), around.end() } );
            // The case's `moves` flag says whether smoothing moved the centre. In both cases the
            // surface must stay unfolded and the model valid.
            EXPECT_EQ( mesh.point( centre ) != test.centre, test.moves );
            EXPECT_FALSE( has_folded_surface( model ) );
            EXPECT_MODEL_VALID( model );
        }
    }

    TEST( BRepSurfaceRelaxerVertices, WithoutAMetricNoEdgeIsTooShort )
    {
        for( const bool with_metric : { false, true } )
        {
            SCOPED_TRACE( with_metric ? "metric" : "no metric" );
            auto model = make_square_brep( SquarePattern::regular, 4 );
            const auto& surface = *model.surfaces().begin();
            const auto& mesh = mesh_of( surface );
            BRepGeometricModifier modifier{ model };
            // The centre, of valence 6, moved close to its neighbour on the
            // right: that edge is far below 0.433 times the metric.
            index_t centre = 0;
            // Linear search for the vertex at (0.5, 0.5, 0).
            while( mesh.point( centre ) != p3( 0.5, 0.5, 0 ) )
            {
                centre++;
            }
            // The move goes through the modifier on the model's unique vertex for this surface
            // vertex.
            modifier.move_point(
                model.unique_vertex( { surface.component_id(), centre } ),
                p3( 0.74, 0.5, 0 ) );
            const auto nb_triangles = active_polygons( mesh );
            const ConstantMetric3D metric{ 0.25 };
            auto relaxer = with_metric ? std::make_unique< BRepSurfaceRelaxer >(
                               model, modifier, surface, metric )
                                       : std::make_unique< BRepSurfaceRelaxer >(
                                           model, modifier, surface );
            // Swaps are off, so only the vertex phase can change the number of active triangles.
            relaxer->set_swap_phase( false );
            relaxer->relax();
            // The triangle count drops, through a collapse of the short edge, only when a metric
            // is given.
            EXPECT_EQ( active_polygons( mesh ) < nb_triangles, with_metric );
            EXPECT_MODEL_VALID( model );
        }
    }

    std::vector< Point3D > surface_points( const Surface3D& surface )
    {
        // Copies each vertex point in index order, so runs can be compared by value.
        std::vector< Point3D > points;
        const auto& mesh = surface.mesh();
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            points.push_back( mesh.point( v ) );
        }
        return points;
    }

    TEST( RelaxSurfaces3D, MeshedBlockFollowsItsSurfaces )
    {
        struct Case
        {
            std::string name;
            bool only_first;
        };
        for( const auto& test : std::vector< Case >{
                 { "every surface", false }, { "the first", true } } )
        {
            SCOPED_TRACE( test.name );
            auto model = make_cube_brep( 4, true );
            // Jitters the free vertices so that relaxation has something to move.
            jitter_free_vertices( model, 0.25, 0.3, 7 );
            ASSERT_MODEL_VALID( model );
            const auto pinned = pinned_points( model );
            std::vector< std::vector< Point3D > > before;
            std::vector< uuid > ids;
            for( const auto& surface : model.surfaces() )
            {
                before.push_back( surface_points( surface ) );
                ids.push_back( surface.id() );
            }
            BRepGeometricModifier modifier{ model };
            const ConstantMetric3D metric{ 0.25 };
            if( test.only_first )
            {
                // A span over the first id only, so only the first surface is relaxed.
                relax_surfaces( model, modifier, metric,
                    std::span< const uuid >{ ids.data(), 1 } );
            }
            else
            {
                relax_surfaces( model, modifier, metric );
            }
            EXPECT_MODEL_VALID( model );
            EXPECT_EQ( pinned_points( model ), pinned );
            index_t s{ 0 };
            for( const auto& surface : model.surfaces() )
            {
                // Relies on model.surfaces() visiting the surfaces in the same order as when
                // `before` and `ids` were filled. Index 0 is the only relaxed surface in the
                // second case.
                const auto relaxed = !test.only_first || s == 0;
                EXPECT_EQ( surface_points( surface ) != before[s], relaxed );
                const auto& vertices =
                    surface.mesh().vertex_attribute_manager();
                // The "2d" attribute stays only on relaxed surfaces. "stamp", "fixed" and
                // "quality" must not remain on any surface.
                EXPECT_EQ( vertices.attribute_exists( "2d" ), relaxed );
                EXPECT_FALSE( vertices.attribute_exists( "stamp" ) );
                EXPECT_FALSE( vertices.attribute_exists( "fixed" ) );
                EXPECT_FALSE(
                    surface.mesh().polygon_attribute_manager().attribute_exists(
                        "quality" ) );
                s++;
            }
            // A second run starts from the relaxed model.
            relax_surfaces( model, modifier, metric );
            EXPECT_MODEL_VALID( model );
            EXPECT_EQ( pinned_points( model ), pinned );
        }
    }

    TEST( RelaxSurfaces3D, WithoutTheVertexPhaseOnlyEdgesSwap )
    {
        auto model = make_square_brep( SquarePattern::thin, 2 );
        const auto& surface = *model.surfaces().begin();
        const auto points = surface_points( surface );
        const auto& mesh = mesh_of( surface );
        BRepGeometricModifier modifier{ model };
        {
            BRepSurfaceRelaxer relaxer{ model, modifier, surface };
            relaxer.set_vertex_phase( false );
            relaxer.relax();
            // With the vertex phase off, the polygon queue is drained while the vertex queue is
            // left unprocessed.
            EXPECT_TRUE( relaxer.polygon_queue().empty() );
            EXPECT_FALSE( relaxer.vertex_queue().empty() );
        }
        // No point moved and no triangle was deactivated: the swaps alone changed only the
        // connectivity.
        EXPECT_EQ( surface_points( surface ), points );
        EXPECT_EQ( active_polygons( mesh ), mesh.nb_polygons() );
        EXPECT_MODEL_VALID( model );
    }

    struct Measure
    {
        std::string name;
        BRep model;
        double metric;
    };

    TEST( RelaxSurfaces3D, RaisesTheSmallestAngleAndSpoilsNoFigure )
    {
        auto grid = make_square_brep( SquarePattern::regular, 20 );
        jitter_free_vertices( grid, 1. / 20, 0.3, 11 );
        std::vector< Measure > measures;
        // Moved into the list, since a BRep is held by value in Measure.
        measures.push_back( { "perturbed grid", std::move( grid ), 1. / 20 } );
        // Ring spacing of the cap: (pi / 3) / 8.
        measures.push_back( { "sphere cap", make_sphere_cap_brep( 8 ), 0.13 } );
        for( auto& measure : measures )
        {
            SCOPED_TRACE( measure.name );
            auto& model = measure.model;
            ASSERT_MODEL_VALID( model );
            const ConstantMetric3D metric{ measure.metric };
            const auto before = triangulation_figures( model, metric );
            BRepGeometricModifier modifier{ model };
            relax_surfaces( model, modifier, metric );
            EXPECT_MODEL_VALID( model );
            const auto after = triangulation_figures( model, metric );
            std::cout << measure.name << ": smallest angle " << before.min_angle
                      << " -> " << after.min_angle << " degrees, edges within "
                      << "[1/sqrt2, sqrt2] x metric " << before.edges_in_band
                      << " -> " << after.edges_in_band << ", triangles "
                      << before.nb_triangles << " -> " << after.nb_triangles
                      << "\n";
            // RecordProperty writes the figures into the test's XML report as well as the console
            // line.
            RecordProperty( measure.name + " smallest angle after",
                std::to_string( after.min_angle ) );
            RecordProperty( measure.name + " edges in band after",
                std::to_string( after.edges_in_band ) );
            // The smallest angle must rise strictly; the count of edges in the band must not fall.
            EXPECT_GT( after.min_angle, before.min_angle );
            EXPECT_GE( after.edges_in_band, before.edges_in_band );
        }
    }
} // namespace
