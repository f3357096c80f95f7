#pragma once
// Small background surfaces and a frontal remesher whose four geometric
// searches return scripted answers, for the tests of the frontal remesher's
// lower half.

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <support/surface_validator.hpp>
#include <support/warning_capture.hpp>

#include <fenwold/metric/constant_metric.hpp>
#include <fenwold/surface/common/internal/frontal_impl.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>

namespace morvel::test
{
    template < index_t dimension >
    Point< dimension > plane_point( double x, double y )
    {
        Point< dimension > point;
        point.set_value( 0, x );
        point.set_value( 1, y );
        return point;
    }

    /// A background surface with its builder.
    template < index_t dimension >
    struct Background
    {
        std::unique_ptr< TriangulatedSurface< dimension > > mesh{
            TriangulatedSurface< dimension >::create()
        };
        std::unique_ptr< TriangulatedSurfaceBuilder< dimension > > builder{
            TriangulatedSurfaceBuilder< dimension >::create( *mesh )
        };
    };

    /// The grid [0, nx] x [0, ny] of unit cells, each cut into (a, b, c)
    /// and (a, c, d) counter-clockwise, a the cell's lower left corner;
    /// vertex (i, j) is j * (nx + 1) + i. Cells for which `keep` is false
    /// are left out (their vertices stay, unused).
    template < index_t dimension >
    Background< dimension > grid(
        index_t nx, index_t ny,
        const std::function< bool( index_t, index_t ) >& keep =
            []( index_t, index_t ) { return true; } )
    {
        Background< dimension > result;
        for( index_t j = 0; j <= ny; j++ )
        {
            for( index_t i = 0; i <= nx; i++ )
            {
                result.builder->create_point(
                    plane_point< dimension >( i, j ) );
            }
        }
        const auto id = [nx]( index_t i, index_t j ) {
            return j * ( nx + 1 ) + i;
        };
        for( index_t j = 0; j < ny; j++ )
        {
            for( index_t i = 0; i < nx; i++ )
            {
                if( !keep( i, j ) )
                {
                    continue;
                }
                result.builder->create_triangle(
                    { id( i, j ), id( i + 1, j ), id( i + 1, j + 1 ) } );
                result.builder->create_triangle(
                    { id( i, j ), id( i + 1, j + 1 ), id( i, j + 1 ) } );
            }
        }
        result.builder->compute_polygon_adjacencies();
        return result;
    }

    /// Vertex (i, j) of grid( nx, ny ).
    inline index_t grid_vertex( index_t nx, index_t i, index_t j )
    {
        return j * ( nx + 1 ) + i;
    }

    /// Triangle (a, b, c) (`upper` false) or (a, c, d) (`upper` true) of
    /// cell (i, j) of grid( nx, ny ) with every cell kept.
    inline index_t grid_triangle( index_t nx, index_t i, index_t j, bool upper )
    {
        return 2 * ( j * nx + i ) + ( upper ? 1 : 0 );
    }

    /// Cell or vertex (i, j) of the 6 x 6 grid that tests draw macro
    /// triangles and apexes on by hand.
    using Cell = std::pair< index_t, index_t >;
    inline constexpr index_t NX = 6;

    /// Vertex `cell` of the 6 x 6 grid.
    inline index_t vertex( const Cell& cell )
    {
        return grid_vertex( NX, cell.first, cell.second );
    }

    /// Triangle of cell (i, j) of the 6 x 6 grid (see grid_triangle).
    inline index_t cell_triangle( index_t i, index_t j, bool upper )
    {
        return grid_triangle( NX, i, j, upper );
    }

    /// The closed octahedron of the six unit axis points (in 2D its
    /// vertices are projected, which the queries never look at).
    template < index_t dimension >
    Background< dimension > octahedron()
    {
        Background< dimension > result;
        const std::array< std::array< double, 3 >, 6 > points{ { { 1, 0, 0 },
            { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 },
            { 0, 0, -1 } } };
        for( const auto& xyz : points )
        {
            Point< dimension > point;
            for( local_index_t c = 0; c < dimension; c++ )
            {
                point.set_value( c, xyz[c] );
            }
            result.builder->create_point( point );
        }
        const std::array< std::array< index_t, 3 >, 8 > triangles{
            { { 0, 2, 4 }, { 2, 1, 4 }, { 1, 3, 4 }, { 3, 0, 4 }, { 2, 0, 5 },
                { 1, 2, 5 }, { 3, 1, 5 }, { 0, 3, 5 } }
        };
        for( const auto& triangle : triangles )
        {
            result.builder->create_triangle( triangle );
        }
        result.builder->compute_polygon_adjacencies();
        return result;
    }

    /// A frontal remesher whose searches answer from queues filled by the
    /// test, in call order; an exhausted queue answers "nothing" (see
    /// join_when_unscripted for the paths). Its
    /// implementation record is reachable for the tests.
    template < index_t dimension >
    class ScriptedRemesher : public detail::FrontalRemesher< dimension >
    {
        using Base = detail::FrontalRemesher< dimension >;

    public:
        using Impl = typename Base::Impl;

        ScriptedRemesher( Background< dimension >& background,
            const Metric< dimension >& metric,
            std::span< const index_t > locks = {} )
            : Base( *background.mesh, *background.builder, metric, locks )
        {
        }

        Impl& state()
        {
            return this->impl();
        }

        std::optional< std::vector< SurfacePath > > propagate_along_path(
            const detail::MacroEdge< dimension >& /*edge*/, index_t /*from*/,
            index_t /*to*/ ) const override
        {
            if( paths.empty() && join_when_unscripted )
            {
                return std::vector< SurfacePath >{};
            }
            return next( paths ).value_or( std::nullopt );
        }

        std::vector< GeometricSurfacePath< dimension > > find_cuts(
            index_t /*from*/, index_t /*to*/,
            std::span< const SurfacePath > /*paths*/ ) const override
        {
            return next( cuts ).value_or(
                std::vector< GeometricSurfacePath< dimension > >{} );
        }

        std::vector< index_t > refined_cuts( index_t /*from*/, index_t /*to*/,
            std::span< const GeometricSurfacePath< dimension > > /*cuts*/,
            double /*tolerance*/ ) const override
        {
            return next( refined ).value_or( std::vector< index_t >{} );
        }

        std::optional< detail::Apex< dimension > > compute_new_apex(
            const detail::MacroEdge< dimension >& /*edge*/,
            const Point< dimension >& /*origin*/ ) override
        {
            return next( apexes ).value_or( std::nullopt );
        }

        mutable std::deque< std::optional< std::vector< SurfacePath > > > paths;
        mutable std::deque< std::vector< GeometricSurfacePath< dimension > > >
            cuts;
        mutable std::deque< std::vector< index_t > > refined;
        mutable std::deque< std::optional< detail::Apex< dimension > > > apexes;
        /// Once `paths` is used up, answer an empty path (no cut point:
        /// the ends must already share an edge) instead of no path.
        bool join_when_unscripted{ false };

    private:
        template < typename T >
        static std::optional< T > next( std::deque< T >& queue )
        {
            if( queue.empty() )
            {
                return std::nullopt;
            }
            auto value = std::move( queue.front() );
            queue.pop_front();
            return value;
        }
    };
} // namespace morvel::test
