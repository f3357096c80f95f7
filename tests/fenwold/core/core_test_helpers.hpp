#pragma once
// Helpers shared by the remeshing core and stage tests: progress capture,
// the check of initialised libraries, small metrics and surface measures.

#include <cmath>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <gtest/gtest.h>

#include <lumbra/basic/library.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <task/async/thread_limit.hpp>

#include <fenwold/metric/metric.hpp>

#include <support/mesh_measures.hpp>

namespace morvel::test
{
    /// Each library registered under the types is there and initialised.
    inline void expect_initialized(
        std::initializer_list< const std::type_info* > libraries )
    {
        for( const auto* type : libraries )
        {
            const auto* library =
                dynamic_cast< const Library* >( Singleton::instance( *type ) );
            ASSERT_NE( library, nullptr ) << type->name();
            EXPECT_TRUE( library->is_initialized() ) << type->name();
        }
    }

    /// Installs itself as the progress sink while it lives and keeps, per
    /// title, the last reported values of the last logger of that title.
    class ProgressRecorder
    {
    public:
        struct Report
        {
            index_t started_steps{ 0 };
            index_t current{ 0 };
            index_t nb_steps{ 0 };
            bool ended{ false };
        };

        ProgressRecorder()
            : sink_( std::make_shared< Sink >() ),
              previous_( ProgressLogger::set_sink( sink_ ) )
        {
        }
        ~ProgressRecorder()
        {
            ProgressLogger::set_sink( previous_ );
        }
        ProgressRecorder( const ProgressRecorder& ) = delete;
        ProgressRecorder& operator=( const ProgressRecorder& ) = delete;

        /// std::out_of_range when no logger of that title started.
        [[nodiscard]] Report report( std::string_view title ) const
        {
            const std::lock_guard< std::mutex > lock{ sink_->mutex };
            return sink_->reports.at( std::string{ title } );
        }

        [[nodiscard]] bool started( std::string_view title ) const
        {
            const std::lock_guard< std::mutex > lock{ sink_->mutex };
            return sink_->reports.contains( std::string{ title } );
        }

        /// The titles of every logger, in the order they started.
        [[nodiscard]] std::vector< std::string > titles() const
        {
            const std::lock_guard< std::mutex > lock{ sink_->mutex };
            return sink_->order;
        }

    private:
        struct Sink final : ProgressSink
        {
            void start(
                uuid id, std::string_view title, index_t nb_steps ) override
            {
                const std::lock_guard< std::mutex > lock{ mutex };
                titles.insert_or_assign( id, std::string{ title } );
                order.emplace_back( title );
                reports.insert_or_assign( std::string{ title },
                    Report{ nb_steps, 0, nb_steps, false } );
            }
            void update( uuid, index_t, index_t ) override {}
            void end( uuid id, index_t current, index_t nb_steps ) override
            {
                const std::lock_guard< std::mutex > lock{ mutex };
                auto& report = reports.at( titles.at( id ) );
                report.current = current;
                report.nb_steps = nb_steps;
                report.ended = true;
            }

            std::mutex mutex;
            absl::flat_hash_map< uuid, std::string > titles;
            std::vector< std::string > order;
            absl::flat_hash_map< std::string, Report > reports;
        };

        std::shared_ptr< Sink > sink_;
        std::shared_ptr< ProgressSink > previous_;
    };

    /// A metric answering `function( point )`; the function must be safe to
    /// call from several threads at once.
    template < index_t dimension >
    class FunctionMetric final : public Metric< dimension >
    {
    public:
        explicit FunctionMetric(
            std::function< double( const Point< dimension >& ) > function )
            : function_( std::move( function ) )
        {
        }

        [[nodiscard]] double metric(
            const Point< dimension >& point ) const override
        {
            return function_( point );
        }
        [[nodiscard]] double average_metric() const override
        {
            return function_( Point< dimension >{} );
        }

    private:
        std::function< double( const Point< dimension >& ) > function_;
    };

    /// base + slope * x: a size that varies across the model.
    template < index_t dimension >
    FunctionMetric< dimension > linear_metric( double base, double slope )
    {
        return FunctionMetric< dimension >{
            [base, slope]( const Point< dimension >& point ) {
                return base + slope * point.value( 0 );
            }
        };
    }

    /// A metric that cannot answer.
    template < index_t dimension >
    FunctionMetric< dimension > throwing_metric()
    {
        return FunctionMetric< dimension >{
            []( const Point< dimension >& ) -> double {
                throw lumbra_exception( "[ThrowingMetric] No value" );
            }
        };
    }

    /// When the longest edge of the triangle (the first one of equally long
    /// edges) is longer than twice the metric at that edge's midpoint,
    /// "triangle t: length l > 2 x m"; otherwise "".
    template < index_t dimension >
    std::string too_long( const TriangulatedSurface< dimension >& mesh,
        index_t triangle, const Metric< dimension >& metric )
    {
        const auto vertices = mesh.triangle_vertices( triangle );
        double longest{ 0 };
        Point< dimension > midpoint;
        for( index_t e = 0; e < 3; e++ )
        {
            const auto& from = mesh.point( vertices[e] );
            const auto& to = mesh.point( vertices[( e + 1 ) % 3] );
            const auto length = Vector< dimension >{ from, to }.length();
            if( length > longest )
            {
                longest = length;
                midpoint = ( from + to ) * 0.5;
            }
        }
        const auto value = metric.metric( midpoint );
        if( longest > 2 * value )
        {
            return absl::StrCat(
                "triangle ", triangle, ": length ", longest, " > 2 x ", value );
        }
        return {};
    }

    /// too_long for the first active triangle that is too long; "" when
    /// none is.
    template < index_t dimension >
    std::string too_long_triangle( const TriangulatedSurface< dimension >& mesh,
        const Metric< dimension >& metric )
    {
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            if( mesh.is_polygon_active( t ) )
            {
                if( auto problem = too_long( mesh, t, metric );
                    !problem.empty() )
                {
                    return problem;
                }
            }
        }
        return {};
    }

    /// Calls run( case ) for every case (which has a `name`), with the pool
    /// capped to one thread, then to eight.
    template < typename Case, typename Run >
    void for_each_case_and_thread_count(
        const std::vector< Case >& cases, const Run& run )
    {
        for( const std::size_t threads : { 1u, 8u } )
        {
            const async::ThreadLimit limit{ threads };
            for( const auto& test : cases )
            {
                SCOPED_TRACE(
                    test.name + ", threads " + std::to_string( threads ) );
                run( test );
            }
        }
    }

    /// The text of the exception `action` throws, with its kind: "bad_cast",
    /// "out_of_range: <what>", "lumbra: <what>", "other: <what>", or
    /// "no exception".
    template < typename Action >
    std::string failure_of( Action&& action )
    {
        try
        {
            action();
        }
        catch( const std::bad_cast& )
        {
            return "bad_cast";
        }
        catch( const std::out_of_range& error )
        {
            return std::string{ "out_of_range: " } + error.what();
        }
        catch( const LumbraException& error )
        {
            return std::string{ "lumbra: " } + error.what();
        }
        catch( const std::exception& error )
        {
            return std::string{ "other: " } + error.what();
        }
        return "no exception";
    }
} // namespace morvel::test
