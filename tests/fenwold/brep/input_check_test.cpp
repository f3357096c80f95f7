/*
 * Tests that remesh and local_remesh refuse unsound models with a named message before editing
 * anything, and that check_remeshing_input accepts surfaces meeting only where they are tied. Each
 * case builds a model, either a cube from the fixtures or blocks-free surfaces made by
 * patches_model from grid patches, then takes a test::model_state snapshot and runs the driver
 * inside test::failure_of. The case compares the returned message and checks the snapshot is
 * unchanged. For meeting surfaces the message is parsed with a regex, and the reported point must
 * lie within 1e-5 of both named triangles.
 */
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <lumbra/mesh/solid_mesh_builder.hpp>
#include <lumbra/mesh/surface_mesh.hpp>
#include <lumbra/mesh/surface_mesh_builder.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>

#include <lumbra/geometry/distance.hpp>

#include <fenwold/brep/common.hpp>
#include <fenwold/brep/local_remesh.hpp>
#include <fenwold/brep/remesh.hpp>
#include <fenwold/core/input_check.hpp>
#include <fenwold/metric/constant_metric.hpp>

#include <support/fixtures.hpp>
#include <support/model_building.hpp>
#include <support/model_state.hpp>

#include "../core/core_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using Blocks = std::vector< std::reference_wrapper< const Block3D > >;

    // Quiet NaN coordinates spoil a point; the expected messages print such a point as "(nan nan
    // nan)".
    constexpr double NaN = std::numeric_limits< double >::quiet_NaN();
    const Point3D NAN_POINT{ { NaN, NaN, NaN } };

    /// A vertex on the border of the surface that is tied to a line point
    /// but to no corner.
    index_t border_line_vertex( const BRep& model, const Surface3D& surface )
    {
        // Vertices are scanned in index order, so the first border vertex whose unique vertex has
        // no corner mesh vertex is returned; the line tie itself is not checked here.
        const auto& mesh = surface.mesh();
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            const auto unique =
                model.unique_vertex( { surface.component_id(), v } );
            if( mesh.is_vertex_on_border( v )
                && !model.has_component_mesh_vertices(
                    unique, Corner3D::component_type_static() ) )
            {
                return v;
            }
        }
        // NO_ID when every border vertex reaches a corner, or the mesh has no border.
        return NO_ID;
    }

    /// The first surface that bounds the block and no other.
    const Surface3D& own_surface( const BRep& model, const Block3D& block )
    {
        // Boundaries come in model order; nb_incidences == 1 means no other block is bounded by
        // the surface.
        for( const auto& surface : model.boundaries( block ) )
        {
            if( model.nb_incidences( surface.id() ) == 1 )
            {
                return surface;
            }
        }
        // Thrown when every boundary of the block is shared with another block.
        throw lumbra_exception( "[own_surface] None" );
    }

    void set_surface_point(
        BRep& model, const uuid& surface, index_t vertex, const Point3D& point )
    {
        // A builder is made for this one edit, so callers need not hold one.
        BRepBuilder builder{ model };
        builder.surface_mesh_builder( surface )->set_point( vertex, point );
    }

    struct Refused
    {
        std::string name;
        /// Spoils the cube and returns the message without "[remesh] ".
        std::function< std::string( BRep& ) > spoil;
    };

    // Each row spoils a sound cube; remesh refuses it, naming what is
    // wrong, before it changes anything.
    TEST( RemeshInput, RefusesUnsoundModelsBeforeAnyEdit )
    {
        FenwoldBRep::initialize();
        // Each spoil edits the model first and only then builds the expected text, so the text can
        // read indices and points from the spoilt model.
        const std::vector< Refused > rows{
            { "NaN in the block mesh",
                []( BRep& model ) {
                    const auto& block = *model.blocks().begin();
                    BRepBuilder{ model }
                        .block_mesh_builder( block.id() )
                        ->set_point( 5, NAN_POINT );
                    // Expected text: the block's component id, then the vertex index and its
                    // coordinates.
                    return block.component_id().string()
                           + ": non-finite coordinate, at vertex 5 (nan nan "
                             "nan)";
                } },
            { "border vertex without tie",
                []( BRep& model ) {
                    const auto& surface = *model.surfaces().begin();
                    // Removing the tie of a border vertex that has no corner leaves a border
                    // vertex with no line vertex behind it.
                    const auto v = border_line_vertex( model, surface );
                    BRepBuilder{ model }.unset_unique_vertex(
                        { surface.component_id(), v } );
                    return surface.component_id().string()
                           + ": border vertex tied to no line vertex, at "
                             "vertex "
                           + std::to_string( v ) + " ("
                           + surface.mesh().point( v ).string() + ")";
                } },
            { "triangle turned against its neighbours",
                []( BRep& model ) {
                    const auto& surface = *model.surfaces().begin();
                    const auto& mesh = surface.mesh();
                    // The vertices are copied before the edit, so the message can list them in the
                    // new order v0, v2, v1.
                    const auto vertices = mesh.polygon_vertices( 3 );
                    {
                        // Swapping corners 1 and 2 reverses triangle 3's winding; recomputing
                        // adjacencies keeps the adjacency data in step with the new corner order.
                        BRepBuilder builder{ model };
                        auto mesh_builder =
                            builder.surface_mesh_builder( surface.id() );
                        mesh_builder->set_polygon_vertex(
                            { 3, 1 }, vertices[2] );
                        mesh_builder->set_polygon_vertex(
                            { 3, 2 }, vertices[1] );
                        mesh_builder->compute_polygon_adjacencies();
                    }
                    return surface.component_id().string()
                           + ": triangle turned against its neighbours, at "
                             "triangle 3 ("
                           + mesh.point( vertices[0] ).string() + ", "
                           + mesh.point( vertices[2] ).string() + ", "
                           + mesh.point( vertices[1] ).string() + ")";
                } },
        };
        // One constant metric serves all rows; refusal must come before any sizing work.
        const ConstantMetric< 3 > metric{ 0.3 };
        for( const auto& row : rows )
        {
            SCOPED_TRACE( row.name );
            // A fresh cube per row keeps one row's spoil out of the next.
            auto model = test::make_cube_brep( 2, true );
            const auto message = row.spoil( model );
            // The snapshot is taken after the spoil, so equality afterwards shows remesh itself
            // changed nothing.
            const auto before = test::model_state( model );
            // failure_of yields the exception text, with the driver prefix "lumbra: [remesh] "
            // ahead of the row's message.
            EXPECT_EQ(
                test::failure_of( [&] { (void)remesh( model, metric ); } ),
                "lumbra: [remesh] " + message );
            EXPECT_EQ( test::model_state( model ), before );
        }
    }

    // local_remesh checks what the chosen blocks own and nothing else: a
    // fault in a surface of the other block does not stop it, the same
    // fault in a surface it remeshes does, and with no block nothing is
    // checked (the result is the plain copy).
    TEST( LocalRemeshInput, ChecksWhatTheChosenBlocksOwn )
    {
        FenwoldBRep::initialize();
        const ConstantMetric< 3 > metric{ 0.3 };
        auto model = test::make_two_blocks_brep( 2, true );
        // Blocks are taken in model order; `other` is a surface only the second block bounds.
        const auto& first = *model.blocks().begin();
        const auto& second = *std::next( model.blocks().begin() );
        const auto other = own_surface( model, second ).id();

        // A NaN on a surface the first block does not bound must not stop a remesh of the first
        // block alone, hence the expected "no exception".
        set_surface_point( model, other, 0, NAN_POINT );
        EXPECT_EQ( test::failure_of( [&] {
            (void)local_remesh( model, metric, Blocks{ first } );
        } ),
            "no exception" );

        // A second model, so the first one's spoilt surface plays no part in this case.
        auto spoilt = test::make_two_blocks_brep( 2, true );
        const auto& spoilt_first = *spoilt.blocks().begin();
        // This surface bounds only the first block, so local_remesh on that block owns and checks
        // it.
        const auto& spoilt_owned = own_surface( spoilt, spoilt_first );
        set_surface_point( spoilt, spoilt_owned.id(), 0, NAN_POINT );
        const auto before = test::model_state( spoilt );
        EXPECT_EQ( test::failure_of( [&] {
            (void)local_remesh( spoilt, metric, Blocks{ spoilt_first } );
        } ),
            "lumbra: [local_remesh] " + spoilt_owned.component_id().string()
                + ": non-finite coordinate, at vertex 0 (nan nan nan)" );
        EXPECT_EQ( test::model_state( spoilt ), before );

        // An empty block list skips the check, so the NaN passes and the state still matches the
        // snapshot.
        EXPECT_EQ( test::failure_of(
                       [&] { (void)local_remesh( spoilt, metric, {} ); } ),
            "no exception" );
        EXPECT_EQ( test::model_state( spoilt ), before );
    }

    /// A surface given by its points and triangles.
    struct Patch
    {
        std::vector< Point3D > points;
        std::vector< std::array< index_t, 3 > > triangles;
    };

    /// origin + u i / n + v j / n, two triangles per cell turning from u to
    /// v (vertex i + (n + 1) j).
    Patch grid(
        const Point3D& origin, const Vector3D& u, const Vector3D& v, index_t n )
    {
        // Points are laid row by row, so point (i, j) has index i + (n + 1) j; n = 2 gives 9
        // points.
        Patch patch;
        for( index_t j = 0; j <= n; j++ )
        {
            for( index_t i = 0; i <= n; i++ )
            {
                patch.points.push_back(
                    origin + u * ( static_cast< double >( i ) / n )
                    + v * ( static_cast< double >( j ) / n ) );
            }
        }
        for( index_t j = 0; j < n; j++ )
        {
            for( index_t i = 0; i < n; i++ )
            {
                // Cell corner c; each cell splits along its diagonal from c to c + n + 2, e.g. for
                // n = 2 and c = 0 into (0, 1, 4) and (0, 4, 3).
                const auto c = i + ( n + 1 ) * j;
                patch.triangles.push_back( { c, c + 1, c + n + 2 } );
                patch.triangles.push_back( { c, c + n + 2, c + n + 1 } );
            }
        }
        return patch;
    }

    using Key = std::array< double, 3 >;

    // Exact coordinates as a map key, so corners and lines are shared only where positions are
    // bit-equal.
    Key key( const Point3D& point )
    {
        return { point.value( 0 ), point.value( 1 ), point.value( 2 ) };
    }

    /// One surface per patch, in order, without blocks; each border edge of
    /// a patch is a line between two corners (an edge at the same place in
    /// two patches is one line bounding both); every vertex tied by
    /// position.
    BRep patches_model( const std::vector< Patch >& patches )
    {
        BRep model;
        BRepBuilder builder{ model };
        // Corners and lines are keyed by position across all patches, so patches that reach the
        // same place share them.
        std::map< Key, uuid > corners;
        std::map< std::pair< Key, Key >, uuid > lines;
        // Returns the corner already at this position or adds a new one, so each position gets one
        // corner.
        const auto corner_at = [&]( const Point3D& point ) {
            const auto found = corners.find( key( point ) );
            if( found != corners.end() )
            {
                return found->second;
            }
            const auto id = test::add_corner< 3 >( builder, point );
            corners.emplace( key( point ), id );
            return id;
        };
        for( const auto& patch : patches )
        {
            const auto surface = test::add_triangle_surface< 3 >(
                builder, patch.points, patch.triangles );
            // Counts each undirected edge over the patch's triangles; an edge used once is on the
            // border. For grid n = 1, triangles (0, 1, 3) and (0, 3, 2) use (0, 3) twice, leaving
            // 4 border edges.
            std::map< std::pair< index_t, index_t >, index_t > uses;
            for( const auto& triangle : patch.triangles )
            {
                for( index_t k = 0; k < 3; k++ )
                {
                    const auto a = triangle[k];
                    const auto b = triangle[( k + 1 ) % 3];
                    uses[{ std::min( a, b ), std::max( a, b ) }]++;
                }
            }
            for( const auto& [edge, count] : uses )
            {
                if( count != 1 )
                {
                    continue;
                }
                const auto& from = patch.points[edge.first];
                const auto& to = patch.points[edge.second];
                // A pair of values: minmax of two temporaries returns
                // references to them.
                const std::pair< Key, Key > place =
                    std::minmax( key( from ), key( to ) );
                // Lines are looked up by their unordered end positions, so the same edge in a
                // second patch finds the first patch's line.
                auto line = lines.find( place );
                if( line == lines.end() )
                {
                    // Corner relations are added only when the line is created; the surface
                    // relation below is added for every patch using the edge.
                    const std::array< Point3D, 2 > ends{ from, to };
                    const auto id = test::add_polyline< 3 >( builder, ends );
                    builder.add_corner_line_boundary_relationship(
                        corner_at( from ), id );
                    builder.add_corner_line_boundary_relationship(
                        corner_at( to ), id );
                    line = lines.emplace( place, id ).first;
                }
                builder.add_line_surface_boundary_relationship(
                    line->second, surface );
            }
        }
        // Vertices at equal positions in surfaces, lines and corners get one unique vertex, which
        // is what makes shared places count as tied.
        test::tie_vertices_by_position( model );
        return model;
    }

    const Surface3D& surface_at( const BRep& model, index_t index )
    {
        // Walks `index` steps in model order; 0 and 1 are the first and second patches given.
        auto surface = model.surfaces().begin();
        std::advance( surface, index );
        return *surface;
    }

    /// The unit square z = 0 in 2 x 2 cells.
    Patch floor_square()
    {
        return grid( Point3D{ { 0, 0, 0 } }, Vector3D{ { 1, 0, 0 } },
            Vector3D{ { 0, 1, 0 } }, 2 );
    }

    // `point`, when set, is the exact point the message must name.
    struct Meeting
    {
        std::string name;
        std::vector< Patch > patches;
        std::optional< Point3D > point;
    };

    std::vector< Meeting > meetings()
    {
        // The floor's triangles hold the diagonal from (0, 0) to (1, 1).
        std::vector< Meeting > rows{
            { "crossing",
                { floor_square(), grid( Point3D{ { 0.3, 0.2, -0.5 } },
                                      Vector3D{ { 0, 0.6, 0 } },
                                      Vector3D{ { 0, 0, 1 } }, 2 ) },
                std::nullopt },
            { "vertex inside a triangle of the other",
                { floor_square(), grid( Point3D{ { 0.4, 0.45, 0 } },
                                      Vector3D{ { 0.3, 0, 0.3 } },
                                      Vector3D{ { 0, 0.3, 0.3 } }, 1 ) },
                Point3D{ { 0.4, 0.45, 0 } } },
            { "overlap in one plane",
                { floor_square(),
                    grid( Point3D{ { 0.6, 0.3, 0 } }, Vector3D{ { 1, 0, 0 } },
                        Vector3D{ { 0, 0.4, 0 } }, 1 ) },
                std::nullopt },
            // Tied at the corner (0, 0, 0), crossing beyond it.
            { "crossing beyond a shared vertex",
                { floor_square(), Patch{ { Point3D{ { 0, 0, 0 } },
                                             Point3D{ { 0.8, 0.2, 0.3 } },
                                             Point3D{ { 0.2, 0.8, -0.3 } } },
                                      { { 0, 1, 2 } } } },
                std::nullopt },
            // Sharing their line y = 0, the second lying on the first.
            { "0 degrees along a shared line",
                { floor_square(),
                    grid( Point3D{ { 0, 0, 0 } }, Vector3D{ { 1, 0, 0 } },
                        Vector3D{ { 0, 0.3, 0 } }, 2 ) },
                std::nullopt },
            { "one triangle in two surfaces",
                { floor_square(),
                    Patch{ { Point3D{ { 0, 0, 0 } }, Point3D{ { 0.5, 0, 0 } },
                               Point3D{ { 0.5, 0.5, 0 } } },
                        { { 0, 1, 2 } } } },
                std::nullopt },
        };
        return rows;
    }

    // Surfaces that meet beyond their ties are refused before any edit,
    // naming both in model order, a triangle of each and a point that both
    // triangles hold (the vertex itself where a vertex is the place).
    TEST( RemeshInput, RefusesSurfacesMeetingBeyondTheirTies )
    {
        FenwoldBRep::initialize();
        const ConstantMetric< 3 > metric{ 0.3 };
        // Groups: 1 first surface, 2 its triangle, 3 the other triangle, 4 the other surface, 5 to
        // 7 the coordinates; group 1 stops at the colon and group 4 at the space.
        const std::regex form{
            "\\[remesh\\] (Surface [^:]+): triangle ([0-9]+) "
            "meets triangle ([0-9]+) of (Surface [^ ]+) "
            "beyond their tied vertices, at point "
            "\\(([^ ]+) ([^ ]+) ([^ ]+)\\)"
        };
        for( const auto& row : meetings() )
        {
            SCOPED_TRACE( row.name );
            auto model = patches_model( row.patches );
            // Taken before remesh, so equality after shows the refusal came before any edit.
            const auto before = test::model_state( model );
            const auto message =
                test::failure_of( [&] { (void)remesh( model, metric ); } );
            EXPECT_EQ( test::model_state( model ), before );
            std::smatch parts;
            // ASSERT stops the row before the groups are read when the text does not match, and
            // prints the text.
            ASSERT_TRUE( std::regex_search( message, parts, form ) ) << message;
            const auto& first = surface_at( model, 0 );
            const auto& second = surface_at( model, 1 );
            // The message names the surfaces in model order, first patch first.
            EXPECT_EQ( parts[1].str(), first.component_id().string() );
            EXPECT_EQ( parts[4].str(), second.component_id().string() );
            const Point3D point{ { std::stod( parts[5].str() ),
                std::stod( parts[6].str() ), std::stod( parts[7].str() ) } };
            // Exact comparison only where a vertex is the meeting place, since that vertex's
            // coordinates are printed.
            if( row.point )
            {
                EXPECT_EQ( point, *row.point );
            }
            // Rebuilds a triangle of `surface` from the polygon index printed in the message.
            const auto triangle = [&]( const Surface3D& surface,
                                      const std::string& index ) {
                const auto& mesh = surface.mesh();
                const auto p = static_cast< index_t >( std::stoul( index ) );
                return Triangle3D{ mesh.point(
                                       mesh.polygon_vertex( { p, 0 } ) ),
                    mesh.point( mesh.polygon_vertex( { p, 1 } ) ),
                    mesh.point( mesh.polygon_vertex( { p, 2 } ) ) };
            };
            // The message prints 6 significant digits.
            EXPECT_LT( std::get< 0 >( point_triangle_distance(
                           point, triangle( first, parts[2].str() ) ) ),
                1e-5 );
            // Both named triangles must hold the point, within the message's printing precision.
            EXPECT_LT( std::get< 0 >( point_triangle_distance(
                           point, triangle( second, parts[3].str() ) ) ),
                1e-5 );
        }
    }

    // Surfaces that meet only where they are tied stay accepted, however
    // sharp the angle between them, and so does a surface lying on itself.
    TEST( RemeshInput, AcceptsSurfacesMeetingOnlyWhereTied )
    {
        // Five degrees in radians, the tilt of the second patch about the x axis.
        const auto angle = 5 * std::numbers::pi / 180;
        // A square folded back over itself along x = 1.
        const Patch folded{ { Point3D{ { 0, 0, 0 } }, Point3D{ { 1, 0, 0 } },
                                Point3D{ { 1, 1, 0 } }, Point3D{ { 0, 1, 0 } },
                                Point3D{ { 0.2, 0.1, 0 } },
                                Point3D{ { 0.2, 0.9, 0 } } },
            { { 0, 1, 2 }, { 0, 2, 3 }, { 2, 1, 4 }, { 2, 4, 5 } } };
        const std::vector< std::pair< std::string, BRep > > rows = [&] {
            std::vector< std::pair< std::string, BRep > > models;
            // Shared faces are tied, so two blocks sharing a face must pass.
            models.emplace_back( "two cubes sharing a face",
                test::make_two_blocks_brep( 2, false ) );
            // Both 4 x 4 grids put points at x = 0, 0.25, ..., 1 on y = 0, so they meet only along
            // that tied line.
            models.emplace_back( "5 degrees along a shared line",
                patches_model( { grid( Point3D{ { 0, 0, 0 } },
                                     Vector3D{ { 1, 0, 0 } },
                                     Vector3D{ { 0, 1, 0 } }, 4 ),
                    grid( Point3D{ { 0, 0, 0 } }, Vector3D{ { 1, 0, 0 } },
                        Vector3D{ { 0, std::cos( angle ), std::sin( angle ) } },
                        4 ) } ) );
            // Triangles 2 and 3 of `folded` lie in z = 0 over triangles 0 and 1 of the same
            // surface; the second patch hangs from the shared line y = 0 down to z = -1.
            models.emplace_back( "a surface folded onto itself",
                patches_model( { folded,
                    grid( Point3D{ { 0, 0, 0 } }, Vector3D{ { 1, 0, 0 } },
                        Vector3D{ { 0, 0, -1 } }, 1 ) } ) );
            // Unlike the inside-a-triangle row, the origin (0.5, 0.5, 0) is the floor's centre
            // vertex and gets tied, and the rest of the patch rises above z = 0.
            models.emplace_back( "touching at a tied vertex",
                patches_model( { floor_square(),
                    grid( Point3D{ { 0.5, 0.5, 0 } },
                        Vector3D{ { 0.3, 0, 0.3 } },
                        Vector3D{ { 0, 0.3, 0.3 } }, 1 ) } ) );
            return models;
        }();
        for( const auto& [name, model] : rows )
        {
            SCOPED_TRACE( name );
            // The check is called directly, with "remesh" as the caller name.
            EXPECT_EQ( test::failure_of(
                           [&] { check_remeshing_input( model, "remesh" ); } ),
                "no exception" );
        }
    }
} // namespace
