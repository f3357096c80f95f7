/*
 * Tests relax_surfaces on 2D sections. It checks that either every surface or only the listed ones
 * are relaxed, that points pinned by lines stay put, that working attributes and inactive
 * triangles are gone afterwards, and that progress is reported as one "Relaxing Surfaces" task
 * counting the relaxed surfaces. RecordedProgress swaps the global ProgressLogger sink for a
 * RelaxProgressRecorder for the life of a test and puts the previous sink back on destruction. The
 * tests compare has_temporary_attribute and triangles_of snapshots taken before and after
 * relaxing.
 */
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/modifier_model/section_geometric_modifier.hpp>
#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/2d/relax.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <support/fixtures.hpp>
#include <support/model_validator.hpp>
#include <support/points.hpp>
#include <support/relaxation_fixtures.hpp>

#include "../relax_test_helpers.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    // Keeps one entry per progress task in each vector: title and step count when the task starts,
    // and the count reached when it ends, so a test can compare whole vectors.
    class RelaxProgressRecorder final : public ProgressSink
    {
    public:
        void start( uuid, std::string_view title, index_t nb_steps ) override
        {
            titles.emplace_back( title );
            steps.push_back( nb_steps );
        }
        // Intermediate updates are ignored; only the announced total and the final count are
        // checked.
        void update( uuid, index_t, index_t ) override {}
        void end( uuid, index_t current, index_t ) override
        {
            done.push_back( current );
        }

        std::vector< std::string > titles;
        std::vector< index_t > steps;
        std::vector< index_t > done;
    };

    /// Installs a recorder for its life.
    struct RecordedProgress
    {
        // recorder is declared before previous, so it is built first and already exists when
        // set_sink installs it and hands back the sink it replaced.
        RecordedProgress()
            : recorder( std::make_shared< RelaxProgressRecorder >() ),
              previous( ProgressLogger::set_sink( recorder ) )
        {
        }
        ~RecordedProgress()
        {
            // Restoring the earlier sink keeps later tests from reporting into this test's
            // recorder.
            ProgressLogger::set_sink( previous );
        }
        std::shared_ptr< RelaxProgressRecorder > recorder;
        std::shared_ptr< ProgressSink > previous;
    };

    // True if any surface mesh still holds a vertex attribute "stamp" or "fixed" or a polygon
    // attribute "stamp" or "quality"; the tests expect relaxation to delete these, including when
    // it throws.
    bool has_temporary_attribute( const Section& model )
    {
        for( const auto& surface : model.surfaces() )
        {
            const auto& mesh = surface.mesh();
            for( const auto name : { "stamp", "fixed" } )
            {
                if( mesh.vertex_attribute_manager().attribute_exists( name ) )
                {
                    return true;
                }
            }
            for( const auto name : { "stamp", "quality" } )
            {
                if( mesh.polygon_attribute_manager().attribute_exists( name ) )
                {
                    return true;
                }
            }
        }
        return false;
    }

    // Lists the corner points of each active triangle in polygon order, so equal lists mean no
    // vertex moved and no triangle changed or was reordered; the dynamic_cast throws std::bad_cast
    // if the mesh is not a TriangulatedSurface2D.
    std::vector< std::vector< Point2D > > triangles_of(
        const Surface2D& surface )
    {
        std::vector< std::vector< Point2D > > triangles;
        const auto& mesh =
            dynamic_cast< const TriangulatedSurface2D& >( surface.mesh() );
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            if( mesh.is_polygon_active( t ) )
            {
                const auto triangle = mesh.triangle( t ).vertices();
                triangles.emplace_back( triangle.begin(), triangle.end() );
            }
        }
        return triangles;
    }

    TEST( RelaxSurfaces2D, RelaxesTheGivenSurfacesAndKeepsLinesInPlace )
    {
        struct Case
        {
            std::string name;
            bool only_first;
        };
        // One case omits the list, so every surface is relaxed; the other passes a list holding
        // only the disk.
        for( const auto& test : std::vector< Case >{
                 { "every surface", false }, { "the listed disk", true } } )
        {
            SCOPED_TRACE( test.name );
            RecordedProgress progress;
            auto model = make_circle_inclusion_section( 2 );
            SectionGeometricModifier modifier{ model };
            const auto pinned = pinned_points( model );
            // The first surface in iteration order is taken as the disk and the second as the
            // region around it.
            const auto& disk = *model.surfaces().begin();
            const auto& outside = *( ++model.surfaces().begin() );
            const auto outside_before = triangles_of( outside );
            const auto disk_before = triangles_of( disk );
            const ConstantMetric2D metric{ 0.1 };
            const std::array< uuid, 1 > listed{ disk.id() };
            if( test.only_first )
            {
                relax_surfaces( model, modifier, metric, listed );
                // The surface outside the list must keep exactly the same triangles.
                EXPECT_EQ( triangles_of( outside ), outside_before );
            }
            else
            {
                relax_surfaces( model, modifier, metric );
                EXPECT_NE( triangles_of( outside ), outside_before );
            }
            EXPECT_NE( triangles_of( disk ), disk_before );
            // Points recorded by pinned_points before relaxing must be unchanged in both cases.
            EXPECT_EQ( pinned_points( model ), pinned );
            EXPECT_FALSE( has_temporary_attribute( model ) );
            EXPECT_MODEL_VALID( model );
            EXPECT_EQ( progress.recorder->titles,
                std::vector< std::string >{ "Relaxing Surfaces" } );
            // The task counts relaxed surfaces: 1 when only the disk is listed, 2 otherwise, and
            // the final count equals the total, so the task ran to its end.
            const index_t nb_steps = test.only_first ? 1 : 2;
            EXPECT_EQ(
                progress.recorder->steps, std::vector< index_t >{ nb_steps } );
            EXPECT_EQ(
                progress.recorder->done, std::vector< index_t >{ nb_steps } );
            // Cleaned: no inactive triangle is left.
            for( const auto& surface : model.surfaces() )
            {
                // Every polygon index being active shows that inactive triangles were removed and
                // the rest renumbered.
                for( index_t t = 0; t < surface.mesh().nb_polygons(); t++ )
                {
                    EXPECT_TRUE( surface.mesh().is_polygon_active( t ) );
                }
            }
        }
    }

    TEST( RelaxSurfaces2D, AnEmptyListStillCleansOnce )
    {
        RecordedProgress progress;
        auto model = make_square_section( SquarePattern::regular, 2 );
        SectionGeometricModifier modifier{ model };
        const auto& mesh = model.surfaces().begin()->mesh();
        // Leaves two inactive triangles behind.
        index_t centre = 0;
        // Linear search for the index of the vertex at the square's centre.
        while( mesh.point( centre ) != p2( 0.5, 0.5 ) )
        {
            centre++;
        }
        // Collapses the first edge of a triangle around the centre onto that edge's second vertex;
        // the collapse result is discarded.
        const auto corner = mesh.polygons_around_vertex( centre ).front();
        static_cast< void >( modifier.collapse_edge( *model.surfaces().begin(),
            PolygonEdge{ corner },
            mesh.point(
                mesh.polygon_edge_vertex( PolygonEdge{ corner }, 1 ) ) ) );
        const auto active = triangles_of( *model.surfaces().begin() );
        // Guards the test: without inactive triangles the later count check would pass trivially.
        ASSERT_LT( active.size(), mesh.nb_polygons() );
        // The empty braces pass an empty list, which relaxes nothing, unlike omitting the
        // argument, which relaxes every surface.
        relax_surfaces( model, modifier, ConstantMetric2D{ 0.5 }, {} );
        // Nothing relaxed, the inactive triangles removed.
        EXPECT_EQ( triangles_of( *model.surfaces().begin() ), active );
        EXPECT_EQ( mesh.nb_polygons(), active.size() );
        // Zero surfaces relaxed, yet the task is still started with 0 steps.
        EXPECT_EQ( progress.recorder->steps, std::vector< index_t >{ 0 } );
        EXPECT_MODEL_VALID( model );
    }

    TEST( RelaxSurfaces2D, CoincidentVerticesFailClearlyAndSpoilNothing )
    {
        // Vertices 4 and 5 stand at the same point and share an edge.
        const std::array< Point2D, 6 > points{ p2( 0, 0 ), p2( 1, 0 ),
            p2( 1, 1 ), p2( 0, 1 ), p2( 0.5, 0.3 ), p2( 0.5, 0.3 ) };
        const std::array< std::array< index_t, 3 >, 6 > triangles{
            { { 0, 1, 5 }, { 0, 5, 4 }, { 0, 4, 3 }, { 1, 2, 5 }, { 2, 4, 5 },
                { 2, 3, 4 } }
        };
        auto model = triangles_section( points, triangles, true );
        // Problems are recorded before relaxing because the coincident vertices already make the
        // model invalid.
        const auto problems_before = validate_model( model );
        SectionGeometricModifier modifier{ model };
        try
        {
            relax_surfaces( model, modifier, ConstantMetric2D{ 0.5 } );
            FAIL() << "no exception";
        }
        catch( const LumbraException& error )
        {
            // The division fails on the zero-length edge between the two coincident vertices, and
            // the exact message is checked.
            EXPECT_STREQ( error.what(), "[Point::operator/] Cannot divide "
                                        "Point by something close to zero" );
        }
        EXPECT_FALSE( has_temporary_attribute( model ) );
        // Nothing but the coincident vertices' own triangles is reported.
        for( const auto& problem : validate_model( model ) )
        {
            // Each problem found after the failure must already have been present before it.
            EXPECT_NE( std::find( problems_before.begin(),
                           problems_before.end(), problem ),
                problems_before.end() )
                << problem;
        }
    }
} // namespace
