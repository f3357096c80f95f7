// Exact predicate speed against a plain floating-point evaluation of the same
// determinant or dot product, on the same random non-degenerate input in the
// same run (counter "vs_plain"; "plain_ns" and "exact_ns" per test):
// - Orient2D: triangle_area_sign against the sign of a 2x2 determinant.
// - Orient3D: tetrahedron_volume_sign against the sign of a 3x3 determinant.
// - PlaneSide: point_side_to_plane against the sign of a dot product.

#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <lumbra/geometry/predicates.hpp>

#include "wall_time.hpp"

namespace
{
    using namespace morvel;
    using bench::seconds;

    // With 65,536 inputs and 20 rounds, each evaluation runs 1,310,720 tests per iteration.
    constexpr std::size_t NB_TESTS = 1 << 16;
    constexpr int ROUNDS = 20;

    // Maps a Side to 1, -1 or 0 so that both evaluations feed the same integer checksum.
    int code( Side side )
    {
        return side == Side::positive ? 1 : side == Side::negative ? -1 : 0;
    }

    // A NaN fails both comparisons and so maps to Side::zero.
    Side plain_sign( double value )
    {
        return value > 0.   ? Side::positive
               : value < 0. ? Side::negative
                            : Side::zero;
    }

    // Each coordinate is drawn uniformly in [0, 1).
    template < index_t dimension >
    Point< dimension > random_point( std::mt19937_64& random )
    {
        std::uniform_real_distribution< double > unit{ 0., 1. };
        Point< dimension > point;
        for( index_t c = 0; c < dimension; c++ )
        {
            point.set_value( c, unit( random ) );
        }
        return point;
    }

    // NB_TESTS inputs, each made by make( random ).
    template < typename Make >
    auto random_inputs( std::uint64_t seed, const Make& make )
    {
        // The fixed seed makes every run see the same inputs, and each benchmark passes its own
        // seed.
        std::mt19937_64 random{ seed };
        // The element type is whatever make returns, so one helper serves triangles, tetrahedra
        // and plane tests.
        std::vector< decltype( make( random ) ) > inputs;
        inputs.reserve( NB_TESTS );
        for( std::size_t i = 0; i < NB_TESTS; i++ )
        {
            inputs.push_back( make( random ) );
        }
        return inputs;
    }

    // Runs both evaluations over every input, ROUNDS times per iteration,
    // and reports their times per test and the ratio.
    template < typename Input, typename Plain, typename Exact >
    void compare( benchmark::State& state, const std::vector< Input >& inputs,
        const Plain& plain, const Exact& exact )
    {
        double plain_time = 0.;
        double exact_time = 0.;
        int checksum = 0;
        // Each iteration times the plain evaluation and then the exact one over the same inputs,
        // and sets the iteration time to their sum.
        for( auto _ : state )
        {
            const auto plain_once = seconds( [&] {
                for( int r = 0; r < ROUNDS; r++ )
                {
                    for( const auto& input : inputs )
                    {
                        checksum += code( plain( input ) );
                    }
                    // The memory barrier after each round keeps the compiler from merging the
                    // repeated rounds over unchanged inputs.
                    benchmark::ClobberMemory();
                }
            } );
            const auto exact_once = seconds( [&] {
                for( int r = 0; r < ROUNDS; r++ )
                {
                    for( const auto& input : inputs )
                    {
                        checksum += code( exact( input ) );
                    }
                    benchmark::ClobberMemory();
                }
            } );
            plain_time += plain_once;
            exact_time += exact_once;
            state.SetIterationTime( plain_once + exact_once );
        }
        // The checksum takes every sign from both evaluations and is kept observable, so neither
        // loop can be removed.
        benchmark::DoNotOptimize( checksum );
        // For example, 65,536 inputs × 20 rounds × 20 iterations gives 26,214,400 tests per
        // evaluation.
        const auto nb_tests = static_cast< double >( inputs.size() ) * ROUNDS
                              * state.iterations();
        state.counters["plain_ns"] = 1e9 * plain_time / nb_tests;
        state.counters["exact_ns"] = 1e9 * exact_time / nb_tests;
        // A vs_plain of 2 means the exact predicate took twice as long as the plain sign over the
        // same tests.
        state.counters["vs_plain"] = exact_time / plain_time;
    }

    void Orient2D( benchmark::State& state )
    {
        const auto triangles = random_inputs( 1, []( std::mt19937_64& random ) {
            return Triangle2D{ random_point< 2 >( random ),
                random_point< 2 >( random ), random_point< 2 >( random ) };
        } );
        compare(
            state, triangles,
            []( const Triangle2D& triangle ) {
                const auto& v = triangle.vertices();
                // The perpendicular dot product of edges v0→v1 and v0→v2 is the 2x2 determinant,
                // whose sign gives the orientation.
                return plain_sign( dot_perpendicular(
                    Vector2D{ v[0], v[1] }, Vector2D{ v[0], v[2] } ) );
            },
            []( const Triangle2D& triangle ) {
                return triangle_area_sign( triangle );
            } );
    }

    // Four points passed as one input, so that both evaluations read the same values.
    struct Tetrahedron
    {
        Point3D p0;
        Point3D p1;
        Point3D p2;
        Point3D p3;
    };

    void Orient3D( benchmark::State& state )
    {
        const auto tetrahedra =
            random_inputs( 2, []( std::mt19937_64& random ) {
                return Tetrahedron{ random_point< 3 >( random ),
                    random_point< 3 >( random ), random_point< 3 >( random ),
                    random_point< 3 >( random ) };
            } );
        compare(
            state, tetrahedra,
            []( const Tetrahedron& t ) {
                // The triple product (u × v) · w of the three edges from p0 equals the 3x3
                // determinant of those edges.
                const Vector3D u{ t.p0, t.p1 };
                const Vector3D v{ t.p0, t.p2 };
                const Vector3D w{ t.p0, t.p3 };
                return plain_sign( u.cross( v ).dot( w ) );
            },
            []( const Tetrahedron& t ) {
                return tetrahedron_volume_sign( t.p0, t.p1, t.p2, t.p3 );
            } );
    }

    struct PlaneTest
    {
        Plane plane;
        Point3D point;
    };

    void PlaneSide( benchmark::State& state )
    {
        // The 0.1 added to x keeps the normal's x component at least 0.1.
        const auto tests = random_inputs( 3, []( std::mt19937_64& random ) {
            // Away from zero, so that every normal can be normalised.
            const auto normal =
                random_point< 3 >( random )
                + Point3D{ std::array< double, 3 >{ 0.1, 0., 0. } };
            return PlaneTest{ Plane{ Vector3D{ normal },
                                  random_point< 3 >( random ) },
                random_point< 3 >( random ) };
        } );
        compare(
            state, tests,
            []( const PlaneTest& test ) {
                // The sign of the normal's dot product with the vector from the plane's origin to
                // the point gives the side.
                return plain_sign( test.plane.normal().dot(
                    Vector3D{ test.plane.origin(), test.point } ) );
            },
            []( const PlaneTest& test ) {
                return point_side_to_plane( test.point, test.plane );
            } );
    }
} // namespace

// All three predicate benchmarks run 20 iterations with the manual time set inside compare.
BENCHMARK( Orient2D )
    ->UseManualTime()
    ->Iterations( 20 )
    ->Unit( benchmark::kMillisecond );
BENCHMARK( Orient3D )
    ->UseManualTime()
    ->Iterations( 20 )
    ->Unit( benchmark::kMillisecond );
BENCHMARK( PlaneSide )
    ->UseManualTime()
    ->Iterations( 20 )
    ->Unit( benchmark::kMillisecond );
