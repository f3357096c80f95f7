#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <calvex/modifier_common/geometric_validity.hpp>
#include <fenwold/surface/common/fill_remaining.hpp>
#include <lumbra/mesh/attribute_manager.hpp>

#include <support/dimensions.hpp>
#include <support/mesh_measures.hpp>

#include "frontal_test_support.hpp"

namespace
{
    using namespace morvel;
    using namespace morvel::test;

    template < typename Dimension >
    using FillRemainingTest = test::DimensionTest< Dimension >;
    TYPED_TEST_SUITE( FillRemainingTest, test::Dimensions );

    /// Output vertex 1000 + v for every vertex v that `locked` accepts.
    template < index_t dimension >
    detail::RemainingSurface< dimension > region(
        Background< dimension > background,
        const std::function< bool( index_t ) >& locked )
    {
        detail::RemainingSurface< dimension > result;
        result.mesh = std::move( background.mesh );
        for( index_t v = 0; v < result.mesh->nb_vertices(); v++ )
        {
            result.remeshed_vertices.push_back(
                locked( v ) ? 1000 + v : NO_ID );
            result.background_vertices.push_back( v );
        }
        return result;
    }

    template < index_t dimension >
    struct FillCase
    {
        std::string name;
        index_t size;
        /// Locked vertices of the size x size grid, by (i, j).
        std::function< bool( index_t, index_t ) > locked;
        bool everything_locked_after;
    };

    TYPED_TEST( FillRemainingTest, locked_vertices_keep_their_place_and_output )
    {
        constexpr auto dimension = TypeParam::value;
        const std::vector< FillCase< dimension > > cases{
            { "all locked", 2, []( index_t, index_t ) { return true; }, true },
            { "free centre", 2,
                []( index_t i, index_t j ) { return i != 1 || j != 1; }, true },
            { "more than 64 vertices, all locked", 9,
                []( index_t, index_t ) { return true; }, true },
            { "free inside, 81 vertices", 8,
                []( index_t i, index_t j ) {
                    return i == 0 || j == 0 || i == 8 || j == 8;
                },
                false },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            const auto n = row.size;
            auto surface = region< dimension >(
                grid< dimension >( n, n ), [&]( index_t v ) {
                    return row.locked( v % ( n + 1 ), v / ( n + 1 ) );
                } );
            const auto original = surface.mesh->clone();
            const auto nb_locked = static_cast< std::size_t >(
                std::count_if( surface.remeshed_vertices.begin(),
                    surface.remeshed_vertices.end(),
                    []( index_t output ) { return output != NO_ID; } ) );
            std::vector< index_t > mapping;
            {
                detail::FillRemaining< dimension > filler{ surface };
                EXPECT_TRUE(
                    surface.mesh->vertex_attribute_manager().attribute_exists(
                        "locks" ) );
                const auto filled = filler.fill();
                mapping.assign( filled.begin(), filled.end() );
            }
            const auto& mesh = *surface.mesh;
            EXPECT_FALSE(
                mesh.vertex_attribute_manager().attribute_exists( "locks" ) );
            EXPECT_TRUE( surface_is_valid( mesh ) );
            ASSERT_EQ( mapping.size(), mesh.nb_vertices() );
            EXPECT_NEAR( test::active_area( mesh ), double( n * n ), 1e-9 );
            std::set< index_t > outputs;
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                if( mapping[v] == NO_ID )
                {
                    EXPECT_FALSE( row.everything_locked_after );
                    continue;
                }
                // Output vertex 1000 + k stands at background vertex k.
                EXPECT_TRUE( outputs.insert( mapping[v] ).second );
                EXPECT_EQ(
                    mesh.point( v ), original->point( mapping[v] - 1000 ) );
            }
            // No locked vertex was merged into another.
            EXPECT_EQ( outputs.size(), nb_locked );
            for( index_t t = 0; t < mesh.nb_polygons(); t++ )
            {
                EXPECT_TRUE( mesh.is_polygon_active( t ) );
            }
        }
    }

    TYPED_TEST(
        FillRemainingTest, a_lone_triangle_with_a_free_corner_is_forced_away )
    {
        constexpr auto dimension = TypeParam::value;
        Background< dimension > background;
        for( const auto& [x, y] : std::vector< std::pair< double, double > >{
                 { 0, 0 }, { 1, 0 }, { 0, 1 } } )
        {
            background.builder->create_point(
                plane_point< dimension >( x, y ) );
        }
        background.builder->create_triangle( { 0, 1, 2 } );
        background.builder->compute_polygon_adjacencies();
        auto surface = region< dimension >(
            std::move( background ), []( index_t v ) { return v != 1; } );
        detail::FillRemaining< dimension > filler{ surface };
        const auto mapping = filler.fill();
        // Collapsing would take the last triangle of a locked corner: only
        // the forced border collapse removes it.
        EXPECT_EQ( surface.mesh->nb_polygons(), 0 );
        EXPECT_EQ( mapping.size(), surface.mesh->nb_vertices() );
    }

    TYPED_TEST( FillRemainingTest, a_free_border_vertex_leaves_without_a_fold )
    {
        // A free vertex in the middle of the bottom side, under a star of
        // spikes: moving it onto any of its neighbours turns a triangle
        // over, but its star can be filled from its outer edges.
        constexpr auto dimension = TypeParam::value;
        Background< dimension > background;
        background.builder->create_point( plane_point< dimension >( 0, 0 ) );
        constexpr std::array< double, 7 > RADII{ 1, 1, 0.2, 1, 0.2, 1, 1 };
        for( index_t k = 0; k < RADII.size(); k++ )
        {
            const auto angle = std::numbers::pi * k / 6;
            background.builder->create_point( plane_point< dimension >(
                RADII[k] * std::cos( angle ), RADII[k] * std::sin( angle ) ) );
        }
        for( index_t k = 1; k < RADII.size(); k++ )
        {
            background.builder->create_triangle( { 0, k, k + 1 } );
        }
        background.builder->compute_polygon_adjacencies();
        const auto area = test::active_area( *background.mesh );
        auto surface = region< dimension >(
            std::move( background ), []( index_t v ) { return v != 0; } );
        std::vector< index_t > mapping;
        {
            detail::FillRemaining< dimension > filler{ surface };
            const auto filled = filler.fill();
            mapping.assign( filled.begin(), filled.end() );
        }
        const auto& mesh = *surface.mesh;
        EXPECT_TRUE( surface_is_valid( mesh ) );
        EXPECT_NEAR( test::active_area( mesh ), area, 1e-12 );
        EXPECT_EQ( std::count( mapping.begin(), mapping.end(), NO_ID ), 0 );
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            const auto& p0 = mesh.point( mesh.polygon_vertex( { t, 0 } ) );
            const auto& p1 = mesh.point( mesh.polygon_vertex( { t, 1 } ) );
            const auto& p2 = mesh.point( mesh.polygon_vertex( { t, 2 } ) );
            const auto turn = ( p1.value( 0 ) - p0.value( 0 ) )
                                  * ( p2.value( 1 ) - p0.value( 1 ) )
                              - ( p1.value( 1 ) - p0.value( 1 ) )
                                    * ( p2.value( 0 ) - p0.value( 0 ) );
            EXPECT_GT( turn, 0 ) << "triangle " << t << " turned over";
        }
    }

    TYPED_TEST( FillRemainingTest,
        triangles_pinched_at_a_free_vertex_are_all_forced_away )
    {
        constexpr auto dimension = TypeParam::value;
        Background< dimension > background;
        // Two triangles sharing only free vertex 2, each with one locked
        // corner: the forced collapse in the first replaces the second by a
        // new triangle that still holds two free vertices.
        for( const auto& [x, y] : std::vector< std::pair< double, double > >{
                 { 0, 0 }, { 1, 0 }, { 0.5, 1 }, { 1, 2 }, { 0, 2 } } )
        {
            background.builder->create_point(
                plane_point< dimension >( x, y ) );
        }
        background.builder->create_triangle( { 1, 2, 0 } );
        background.builder->create_triangle( { 3, 4, 2 } );
        background.builder->compute_polygon_adjacencies();
        auto surface = region< dimension >( std::move( background ),
            []( index_t v ) { return v == 0 || v == 4; } );
        detail::FillRemaining< dimension > filler{ surface };
        const auto mapping = filler.fill();
        const auto& mesh = *surface.mesh;
        EXPECT_EQ( mesh.nb_polygons(), 0 );
        ASSERT_EQ( mapping.size(), mesh.nb_vertices() );
    }

    /// Pairs of adjacent active triangles whose normals make an angle
    /// above 90 degrees.
    index_t nb_folds( const TriangulatedSurface< 3 >& mesh )
    {
        index_t result{ 0 };
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            for( const local_index_t e : { 0, 1, 2 } )
            {
                const auto other = mesh.polygon_adjacent( { t, e } );
                if( !other || *other < t || !mesh.is_polygon_active( t )
                    || !mesh.is_polygon_active( *other ) )
                {
                    continue;
                }
                const auto normal = mesh.polygon_normal( t );
                const auto other_normal = mesh.polygon_normal( *other );
                if( normal && other_normal && normal->dot( *other_normal ) < 0 )
                {
                    result++;
                }
            }
        }
        return result;
    }

    struct StarCase
    {
        std::string name;
        /// Free vertex 0 first, then the locked chain of the outer edges of
        /// its star: triangles (0, j, j + 1), the border running from the
        /// last chain vertex through 0 to the first.
        std::vector< Point3D > points;
    };

    TEST( FillRemainingStarTest, a_free_border_vertex_leaves_a_bent_star )
    {
        // Stars cut from regions of jittered spheres (scaled by 100), where
        // no collapse onto a border neighbour and no ear fill takes the free
        // vertex off without turning a triangle over.
        const std::vector< StarCase > cases{
            // On five facets of the input, two of whose pairs already face
            // opposite sides: no plane sees the outer edges as a polygon.
            // Moving 0 onto 4, which stands next to it, and closing the
            // border from 7 to 1 turns nothing.
            { "crumpled star",
                { Point3D{ { 0, 0, 0 } }, Point3D{ { -0.12, -0.28, 0.98 } },
                    Point3D{ { 0.76, -2.16, 2.22 } },
                    Point3D{ { 3.72, -7.34, 3.69 } },
                    Point3D{ { 0.03, -0.38, 0.13 } },
                    Point3D{ { -6.23, 1.35, 1.46 } },
                    Point3D{ { -7.42, 6.44, -0.49 } },
                    Point3D{ { -4.83, 4.19, 0.5 } } } },
            // The triangle on border edge 0-1 stands steeply on a crease;
            // the one closing the border from 4 to 1 after 0 moves onto 2
            // lies with the rest of the star, turned from that steep one.
            { "steep border triangle",
                { Point3D{ { 0, 0, 0 } }, Point3D{ { -3.65, -2.79, 2.68 } },
                    Point3D{ { 1.64, 0.93, -0.71 } },
                    Point3D{ { 7.56, 4.26, -3.43 } },
                    Point3D{ { 18.88, 8.29, -12.84 } } } },
        };
        for( const auto& row : cases )
        {
            SCOPED_TRACE( row.name );
            const auto last = static_cast< index_t >( row.points.size() - 1 );
            Background< 3 > background;
            for( const auto& point : row.points )
            {
                background.builder->create_point( point );
            }
            for( index_t j = 1; j < last; j++ )
            {
                background.builder->create_triangle( { 0, j, j + 1 } );
            }
            background.builder->compute_polygon_adjacencies();
            const auto folds_before = nb_folds( *background.mesh );
            auto surface = region< 3 >(
                std::move( background ), []( index_t v ) { return v != 0; } );
            const auto original = surface.mesh->clone();
            std::vector< index_t > mapping;
            {
                detail::FillRemaining< 3 > filler{ surface };
                const auto filled = filler.fill();
                mapping.assign( filled.begin(), filled.end() );
            }
            const auto& mesh = *surface.mesh;
            EXPECT_TRUE( surface_is_valid( mesh ) );
            ASSERT_EQ( mapping.size(), mesh.nb_vertices() );
            for( index_t v = 0; v < mesh.nb_vertices(); v++ )
            {
                ASSERT_NE( mapping[v], NO_ID );
                EXPECT_EQ(
                    mesh.point( v ), original->point( mapping[v] - 1000 ) );
            }
            // The outer edges stay, turned as they were, for the triangles
            // beyond them; the border goes straight from the last to 1.
            const auto edge = [&]( index_t from, index_t to ) {
                std::optional< index_t > start;
                std::optional< index_t > end;
                for( index_t v = 0; v < mesh.nb_vertices(); v++ )
                {
                    start = mapping[v] == 1000 + from ? v : start;
                    end = mapping[v] == 1000 + to ? v : end;
                }
                return start && end
                           ? mesh.polygon_edge_from_vertices( *start, *end )
                           : std::nullopt;
            };
            for( index_t j = 1; j < last; j++ )
            {
                EXPECT_TRUE( edge( j, j + 1 ).has_value() )
                    << "outer edge " << j;
            }
            const auto closing = edge( last, 1 );
            ASSERT_TRUE( closing.has_value() );
            EXPECT_TRUE( mesh.is_edge_on_border( *closing ) );
            for( index_t t = 0; t < mesh.nb_polygons(); t++ )
            {
                EXPECT_FALSE( is_triangle_flattened( mesh.triangle( t ) ) );
            }
            EXPECT_LE( nb_folds( mesh ), folds_before );
        }
    }

    TYPED_TEST( FillRemainingTest, a_short_vertex_list_fails_before_any_edit )
    {
        constexpr auto dimension = TypeParam::value;
        auto surface = region< dimension >(
            grid< dimension >( 1, 1 ), []( index_t ) { return true; } );
        surface.remeshed_vertices.pop_back();
        EXPECT_THROW(
            detail::FillRemaining< dimension >{ surface }, std::out_of_range );
        EXPECT_FALSE( surface.mesh->vertex_attribute_manager().attribute_exists(
            "locks" ) );
    }
} // namespace
