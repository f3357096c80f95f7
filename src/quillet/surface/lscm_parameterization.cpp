#include <quillet/surface/lscm_parameterization.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>
#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <lumbra/basic/disjoint_sets.hpp>
#include <lumbra/basic/lumbra_exception.hpp>
#include <lumbra/geometry/point.hpp>
#include <lumbra/geometry/vector.hpp>
#include <lumbra/mesh/variable_attribute.hpp>

namespace
{
    using namespace morvel;
    using Complex = std::complex< double >;

    // A triangle whose doubled area is below this share of its squared
    // longest edge has no usable shape: it would divide the energy by zero.
    constexpr double DEGENERATE_TRIANGLE_RATIO = 1e-14;
    // Connected sets of triangles are laid side by side, this share of the
    // widest one apart.
    constexpr double COMPONENT_GAP_RATIO = 0.1;
    // A pivot of the factorised normal equations this small against the
    // largest one is rounding noise: the system has no unique solution.
    constexpr double SINGULAR_PIVOT_RATIO = 1e-13;

    constexpr std::string_view CALLER = "compute_LSCM_parameterization";

    /// One key for the edge between two vertices, whatever its direction.
    std::uint64_t edge_key( index_t a, index_t b )
    {
        return ( std::uint64_t{ std::min( a, b ) } << 32 ) | std::max( a, b );
    }

    /// The conformality residual of one triangle: sum_j w[j] * U(v[j]) is
    /// zero exactly when the map restricted to the triangle is a similarity
    /// that keeps its orientation (z -> a z + b in a local frame of the
    /// triangle, turning counter-clockwise around its normal).
    struct ConformalRow
    {
        std::array< index_t, 3 > vertices;
        std::array< Complex, 3 > weights;
    };

    std::optional< ConformalRow > conformal_row(
        const TriangulatedSurface< 3 >& mesh, index_t triangle )
    {
        const auto vertices = mesh.triangle_vertices( triangle );
        const auto& p0 = mesh.point( vertices[0] );
        const Vector3D e1{ p0, mesh.point( vertices[1] ) };
        const Vector3D e2{ p0, mesh.point( vertices[2] ) };
        const auto normal = e1.cross( e2 );
        const auto doubled_area = normal.length();
        const auto longest2 = std::max(
            { e1.length2(), e2.length2(), Vector3D{ e2 - e1 }.length2() } );
        if( !( doubled_area > DEGENERATE_TRIANGLE_RATIO * longest2 ) )
        {
            return std::nullopt;
        }
        // Local frame: x along e1, y turning counter-clockwise around the
        // normal.
        const auto x_axis = e1 / e1.length();
        const auto y_axis = Vector3D{ normal / doubled_area }.cross( x_axis );
        const std::array< Complex, 3 > z{ Complex{ 0., 0. },
            Complex{ e1.length(), 0. },
            Complex{ e2.dot( x_axis ), e2.dot( y_axis ) } };
        // Dividing by sqrt(doubled area) makes the squared residual the
        // triangle's conformal energy.
        const auto scale = 1. / std::sqrt( doubled_area );
        return ConformalRow{ vertices,
            { ( z[2] - z[1] ) * scale, ( z[0] - z[2] ) * scale,
                ( z[1] - z[0] ) * scale } };
    }

    [[noreturn]] void throw_degenerate( std::string_view reason )
    {
        throw lumbra_exception( "[", CALLER, "] Degenerate system: ", reason );
    }

    /// One set of triangles connected through their vertices, flattened on
    /// its own.
    class ComponentFlattener
    {
    public:
        ComponentFlattener( const TriangulatedSurface< 3 >& mesh,
            std::span< const index_t > triangles )
            : mesh_( mesh ), triangles_( triangles )
        {
        }

        /// Writes into `uv` the positions of the mesh vertices the
        /// triangles use.
        void flatten( std::vector< Point2D >& uv )
        {
            collect_vertices();
            collect_rows();
            pin_far_apart_vertices();
            solve( uv );
            orient_and_scale( uv );
        }

    private:
        void collect_vertices()
        {
            for( const auto triangle : triangles_ )
            {
                for( const auto v : mesh_.triangle_vertices( triangle ) )
                {
                    if( local_.try_emplace( v, NO_ID ).second )
                    {
                        vertices_.push_back( v );
                    }
                }
            }
            // Mesh order, so that the result does not depend on the order in
            // which triangles were visited.
            std::sort( vertices_.begin(), vertices_.end() );
        }

        /// The residuals of the triangles with an area; every vertex must be
        /// in one of them, or nothing ties its position to the others.
        void collect_rows()
        {
            absl::flat_hash_set< index_t > constrained;
            for( const auto triangle : triangles_ )
            {
                if( auto row = conformal_row( mesh_, triangle ) )
                {
                    for( const auto v : row->vertices )
                    {
                        constrained.insert( v );
                    }
                    rows_.push_back( *row );
                }
            }
            if( rows_.empty() )
            {
                throw_degenerate(
                    "every triangle of a connected set has no area" );
            }
            if( constrained.size() != vertices_.size() )
            {
                throw_degenerate(
                    "a vertex is used only by triangles without area" );
            }
        }

        /// The vertices of edges used by one triangle only.
        [[nodiscard]] std::vector< index_t > border_vertices() const
        {
            absl::flat_hash_map< std::uint64_t, index_t > edge_uses;
            for( const auto triangle : triangles_ )
            {
                const auto v = mesh_.triangle_vertices( triangle );
                for( local_index_t e = 0; e < 3; e++ )
                {
                    const auto a = v[e];
                    const auto b = v[( e + 1 ) % 3];
                    edge_uses[edge_key( a, b )]++;
                }
            }
            std::vector< index_t > border;
            for( const auto& [edge, uses] : edge_uses )
            {
                if( uses == 1 )
                {
                    border.push_back( static_cast< index_t >( edge >> 32 ) );
                    border.push_back(
                        static_cast< index_t >( edge & 0xffffffffu ) );
                }
            }
            std::sort( border.begin(), border.end() );
            border.erase(
                std::unique( border.begin(), border.end() ), border.end() );
            return border;
        }

        [[nodiscard]] index_t farthest_from(
            index_t from, std::span< const index_t > candidates ) const
        {
            auto best = candidates.front();
            double best_distance = -1.;
            for( const auto v : candidates )
            {
                const auto distance =
                    Vector3D{ mesh_.point( from ), mesh_.point( v ) }.length2();
                if( distance > best_distance )
                {
                    best = v;
                    best_distance = distance;
                }
            }
            return best;
        }

        /// Two pins fix the similarity the conformal energy leaves free;
        /// taking them far apart on the border keeps the solution stable.
        /// Every candidate is a corner of a triangle with an area, so the
        /// two pins are apart.
        void pin_far_apart_vertices()
        {
            auto candidates = border_vertices();
            if( candidates.empty() )
            {
                candidates = vertices_;
            }
            pins_[1] = farthest_from( candidates.front(), candidates );
            pins_[0] = farthest_from( pins_[1], candidates );
            pin_distance_ =
                Vector3D{ mesh_.point( pins_[0] ), mesh_.point( pins_[1] ) }
                    .length();
            index_t nb_free = 0;
            for( const auto v : vertices_ )
            {
                local_[v] =
                    ( v == pins_[0] || v == pins_[1] ) ? NO_ID : nb_free++;
            }
            nb_free_ = nb_free;
        }

        [[nodiscard]] Complex pinned_position( index_t v ) const
        {
            return v == pins_[0] ? Complex{ 0., 0. }
                                 : Complex{ pin_distance_, 0. };
        }

        /// Least squares over the real and imaginary parts of every
        /// triangle's residual; unknowns are u then v of the free vertices.
        void solve( std::vector< Point2D >& uv )
        {
            std::vector< Eigen::Triplet< double > > entries;
            entries.reserve( 12 * rows_.size() );
            std::vector< double > rhs;
            rhs.reserve( 2 * rows_.size() );
            index_t row = 0;
            for( const auto& conformal : rows_ )
            {
                Complex known{ 0., 0. };
                for( local_index_t j = 0; j < 3; j++ )
                {
                    const auto w = conformal.weights[j];
                    const auto v = conformal.vertices[j];
                    const auto free = local_.at( v );
                    if( free == NO_ID )
                    {
                        known += w * pinned_position( v );
                        continue;
                    }
                    // Re(w U) = wr u - wi v, Im(w U) = wi u + wr v.
                    entries.emplace_back( row, free, w.real() );
                    entries.emplace_back( row, nb_free_ + free, -w.imag() );
                    entries.emplace_back( row + 1, free, w.imag() );
                    entries.emplace_back( row + 1, nb_free_ + free, w.real() );
                }
                rhs.push_back( -known.real() );
                rhs.push_back( -known.imag() );
                row += 2;
            }
            const auto nb_unknowns =
                static_cast< Eigen::Index >( 2 * nb_free_ );
            Eigen::VectorXd solution = Eigen::VectorXd::Zero( nb_unknowns );
            if( nb_unknowns > 0 )
            {
                Eigen::SparseMatrix< double > system( row, nb_unknowns );
                system.setFromTriplets( entries.begin(), entries.end() );
                const Eigen::Map< const Eigen::VectorXd > b(
                    rhs.data(), static_cast< Eigen::Index >( rhs.size() ) );
                const Eigen::SparseMatrix< double > normal =
                    system.transpose() * system;
                const Eigen::VectorXd normal_rhs = system.transpose() * b;
                Eigen::SimplicialLDLT< Eigen::SparseMatrix< double > > solver;
                solver.compute( normal );
                // A part held by fewer than two pins (two fans meeting at one
                // vertex only) leaves a zero pivot, or one at rounding level.
                if( solver.info() != Eigen::Success
                    || !( solver.vectorD().cwiseAbs().minCoeff()
                          > SINGULAR_PIVOT_RATIO
                                * solver.vectorD().cwiseAbs().maxCoeff() ) )
                {
                    throw_degenerate( "the system is singular" );
                }
                solution = solver.solve( normal_rhs );
                // One refinement step recovers the digits the normal
                // equations lose on fine meshes.
                const Eigen::VectorXd residual = normal_rhs - normal * solution;
                solution += solver.solve( residual );
                if( solver.info() != Eigen::Success || !solution.allFinite() )
                {
                    throw_degenerate( "the solution is not finite" );
                }
            }
            for( const auto v : vertices_ )
            {
                const auto free = local_.at( v );
                if( free == NO_ID )
                {
                    const auto z = pinned_position( v );
                    uv[v] = Point2D{ { z.real(), z.imag() } };
                }
                else
                {
                    uv[v] = Point2D{ { solution[free],
                        solution[nb_free_ + free] } };
                }
            }
        }

        void orient_and_scale( std::vector< Point2D >& uv ) const
        {
            double area_2d = 0.;
            double area_3d = 0.;
            for( const auto triangle : triangles_ )
            {
                const auto v = mesh_.triangle_vertices( triangle );
                area_2d += 0.5
                           * dot_perpendicular( Vector2D{ uv[v[0]], uv[v[1]] },
                               Vector2D{ uv[v[0]], uv[v[2]] } );
                area_3d += mesh_.triangle_area( triangle );
            }
            if( !( std::abs( area_2d ) > DEGENERATE_TRIANGLE_RATIO * area_3d )
                || !std::isfinite( area_2d ) )
            {
                throw_degenerate( "the flattened triangles have no area" );
            }
            const auto scale = std::sqrt( area_3d / std::abs( area_2d ) );
            const auto mirror = area_2d < 0. ? -1. : 1.;
            for( const auto v : vertices_ )
            {
                uv[v] = Point2D{ { uv[v].value( 0 ) * scale,
                    uv[v].value( 1 ) * scale * mirror } };
            }
        }

    private:
        const TriangulatedSurface< 3 >& mesh_;
        std::span< const index_t > triangles_;
        std::vector< index_t > vertices_;
        std::vector< ConformalRow > rows_;
        // Mesh vertex -> free unknown, NO_ID for the two pins.
        absl::flat_hash_map< index_t, index_t > local_;
        std::array< index_t, 2 > pins_{ NO_ID, NO_ID };
        double pin_distance_{ 0. };
        index_t nb_free_{ 0 };
    };

    /// The active triangles grouped by connected set (through shared
    /// vertices), sets ordered by their smallest vertex.
    std::vector< std::vector< index_t > > connected_triangles(
        const TriangulatedSurface< 3 >& mesh )
    {
        DisjointSets sets{ mesh.nb_vertices() };
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            if( mesh.is_polygon_active( t ) )
            {
                const auto v = mesh.triangle_vertices( t );
                sets.merge( v[0], v[1] );
                sets.merge( v[0], v[2] );
            }
        }
        absl::flat_hash_map< index_t, index_t > set_index;
        std::vector< std::pair< index_t, std::vector< index_t > > > groups;
        for( index_t t = 0; t < mesh.nb_polygons(); t++ )
        {
            if( !mesh.is_polygon_active( t ) )
            {
                continue;
            }
            const auto root = sets.find( mesh.triangle_vertices( t )[0] );
            const auto [it, added] = set_index.try_emplace(
                root, static_cast< index_t >( groups.size() ) );
            if( added )
            {
                groups.emplace_back( root, std::vector< index_t >{} );
            }
            groups[it->second].second.push_back( t );
        }
        std::sort( groups.begin(), groups.end(),
            []( const auto& a, const auto& b ) { return a.first < b.first; } );
        std::vector< std::vector< index_t > > result;
        result.reserve( groups.size() );
        for( auto& group : groups )
        {
            result.push_back( std::move( group.second ) );
        }
        return result;
    }

    /// The triangles of one connected set split into parts connected
    /// through edges, parts ordered by their first triangle in the set.
    std::vector< std::vector< index_t > > edge_connected_parts(
        const TriangulatedSurface< 3 >& mesh,
        std::span< const index_t > triangles )
    {
        DisjointSets parts{ static_cast< index_t >( triangles.size() ) };
        absl::flat_hash_map< std::uint64_t, index_t > first_user;
        for( index_t i = 0; i < triangles.size(); i++ )
        {
            const auto v = mesh.triangle_vertices( triangles[i] );
            for( local_index_t e = 0; e < 3; e++ )
            {
                const auto a = v[e];
                const auto b = v[( e + 1 ) % 3];
                const auto [it, added] =
                    first_user.try_emplace( edge_key( a, b ), i );
                if( !added )
                {
                    parts.merge( it->second, i );
                }
            }
        }
        absl::flat_hash_map< index_t, index_t > part_index;
        std::vector< std::vector< index_t > > result;
        for( index_t i = 0; i < triangles.size(); i++ )
        {
            const auto [it, added] = part_index.try_emplace(
                parts.find( i ), static_cast< index_t >( result.size() ) );
            if( added )
            {
                result.emplace_back();
            }
            result[it->second].push_back( triangles[i] );
        }
        return result;
    }

    /// The similarity z -> a z + b of the plane.
    struct Similarity
    {
        Complex a{ 1., 0. };
        Complex b{ 0., 0. };
    };

    Complex complex_of( const Point2D& point )
    {
        return Complex{ point.value( 0 ), point.value( 1 ) };
    }

    /// Joins flattened parts of one connected set that meet only at
    /// vertices: each part keeps its own conformal map, moved by a
    /// similarity onto the vertices it shares with the parts placed before
    /// it. The least-squares conformal energy alone leaves such a join
    /// free (a part may turn and scale around a shared vertex), which makes
    /// the whole system singular.
    class PartPlacement
    {
    public:
        PartPlacement(
            const TriangulatedSurface< 3 >& mesh, std::vector< Point2D >& uv )
            : mesh_( mesh ),
              uv_( uv ),
              local_( mesh.nb_vertices() ),
              placed_( mesh.nb_vertices(), false )
        {
        }

        void place( const std::vector< std::vector< index_t > >& parts )
        {
            ComponentFlattener{ mesh_, parts.front() }.flatten( uv_ );
            mark_placed( parts.front() );
            placed_parts_.push_back( &parts.front() );
            std::vector< const std::vector< index_t >* > waiting;
            for( std::size_t p = 1; p < parts.size(); p++ )
            {
                waiting.push_back( &parts[p] );
            }
            // Each round places at least one part: the set is connected
            // through vertices, so some waiting part touches a placed one.
            while( !waiting.empty() )
            {
                auto next = waiting.begin();
                std::vector< index_t > shared;
                for( ; next != waiting.end(); ++next )
                {
                    shared = shared_vertices( **next );
                    if( !shared.empty() )
                    {
                        break;
                    }
                }
                if( next == waiting.end() )
                {
                    throw_degenerate( "parts of a connected set do not "
                                      "meet" );
                }
                attach( **next, shared );
                waiting.erase( next );
            }
        }

    private:
        [[nodiscard]] std::vector< index_t > shared_vertices(
            const std::vector< index_t >& part ) const
        {
            std::vector< index_t > shared;
            for( const auto t : part )
            {
                for( const auto v : mesh_.triangle_vertices( t ) )
                {
                    if( placed_[v] )
                    {
                        shared.push_back( v );
                    }
                }
            }
            std::sort( shared.begin(), shared.end() );
            shared.erase(
                std::unique( shared.begin(), shared.end() ), shared.end() );
            return shared;
        }

        void mark_placed( const std::vector< index_t >& part )
        {
            for( const auto t : part )
            {
                for( const auto v : mesh_.triangle_vertices( t ) )
                {
                    placed_[v] = true;
                }
            }
        }

        /// Mean of the corners, other than `vertex`, of the triangles of
        /// `part` around it, in the given positions.
        [[nodiscard]] Complex around(
            std::span< const std::vector< index_t >* const > part_list,
            index_t vertex, const std::vector< Point2D >& positions ) const
        {
            Complex sum{ 0., 0. };
            index_t count = 0;
            for( const auto* part : part_list )
            {
                for( const auto t : *part )
                {
                    const auto v = mesh_.triangle_vertices( t );
                    if( std::find( v.begin(), v.end(), vertex ) == v.end() )
                    {
                        continue;
                    }
                    for( const auto corner : v )
                    {
                        if( corner != vertex )
                        {
                            sum += complex_of( positions[corner] );
                            count++;
                        }
                    }
                }
            }
            return count == 0 ? complex_of( positions[vertex] )
                              : sum / static_cast< double >( count );
        }

        /// Least squares over the shared vertices; with one shared vertex
        /// (or all at one place), the part is turned to lie opposite the
        /// placed triangles around it, at its own scale.
        [[nodiscard]] Similarity fit( const std::vector< index_t >& part,
            const std::vector< index_t >& shared ) const
        {
            Complex from_mean{ 0., 0. };
            Complex to_mean{ 0., 0. };
            for( const auto v : shared )
            {
                from_mean += complex_of( local_[v] );
                to_mean += complex_of( uv_[v] );
            }
            from_mean /= static_cast< double >( shared.size() );
            to_mean /= static_cast< double >( shared.size() );
            Complex numerator{ 0., 0. };
            double denominator = 0.;
            for( const auto v : shared )
            {
                const auto from = complex_of( local_[v] ) - from_mean;
                numerator +=
                    ( complex_of( uv_[v] ) - to_mean ) * std::conj( from );
                denominator += std::norm( from );
            }
            Similarity result;
            if( denominator > 0. && std::abs( numerator ) > 0. )
            {
                result.a = numerator / denominator;
            }
            else
            {
                const auto pivot = shared.front();
                const std::array< const std::vector< index_t >*, 1 > own{
                    &part
                };
                const auto outward =
                    around( own, pivot, local_ ) - complex_of( local_[pivot] );
                const auto inward = around( placed_parts_, pivot, uv_ )
                                    - complex_of( uv_[pivot] );
                if( std::abs( outward ) > 0. && std::abs( inward ) > 0. )
                {
                    result.a = -( inward / std::abs( inward ) )
                               / ( outward / std::abs( outward ) );
                }
            }
            result.b = to_mean - result.a * from_mean;
            return result;
        }

        void attach( const std::vector< index_t >& part,
            const std::vector< index_t >& shared )
        {
            ComponentFlattener{ mesh_, part }.flatten( local_ );
            const auto similarity = fit( part, shared );
            for( const auto t : part )
            {
                for( const auto v : mesh_.triangle_vertices( t ) )
                {
                    if( placed_[v] )
                    {
                        continue;
                    }
                    const auto z =
                        similarity.a * complex_of( local_[v] ) + similarity.b;
                    uv_[v] = Point2D{ { z.real(), z.imag() } };
                    placed_[v] = true;
                }
            }
            placed_parts_.push_back( &part );
        }

        const TriangulatedSurface< 3 >& mesh_;
        std::vector< Point2D >& uv_;
        std::vector< Point2D > local_;
        std::vector< bool > placed_;
        std::vector< const std::vector< index_t >* > placed_parts_;
    };

    /// Shifts the vertices of the triangles along x so that they start a
    /// gap after `start` (not at all without a start); returns their new
    /// largest x.
    double place_after( std::vector< Point2D >& uv,
        std::span< const index_t > triangles,
        const TriangulatedSurface< 3 >& mesh, std::optional< double > start )
    {
        double min_x = std::numeric_limits< double >::max();
        double max_x = std::numeric_limits< double >::lowest();
        for( const auto t : triangles )
        {
            for( const auto v : mesh.triangle_vertices( t ) )
            {
                min_x = std::min( min_x, uv[v].value( 0 ) );
                max_x = std::max( max_x, uv[v].value( 0 ) );
            }
        }
        if( !start )
        {
            return max_x;
        }
        const auto shift =
            *start + COMPONENT_GAP_RATIO * ( max_x - min_x ) - min_x;
        std::vector< bool > moved( uv.size(), false );
        for( const auto t : triangles )
        {
            for( const auto v : mesh.triangle_vertices( t ) )
            {
                if( !moved[v] )
                {
                    moved[v] = true;
                    uv[v].set_value( 0, uv[v].value( 0 ) + shift );
                }
            }
        }
        return max_x + shift;
    }
} // namespace

namespace morvel
{
    void compute_LSCM_parameterization(
        const TriangulatedSurface< 3 >& mesh, std::string_view attribute )
    {
        const auto components = connected_triangles( mesh );
        if( components.empty() )
        {
            throw lumbra_exception(
                "[", CALLER, "] The surface has no active triangle" );
        }
        std::vector< Point2D > uv( mesh.nb_vertices() );
        std::optional< double > end_x;
        for( const auto& triangles : components )
        {
            const auto parts = edge_connected_parts( mesh, triangles );
            if( parts.size() == 1 )
            {
                ComponentFlattener{ mesh, triangles }.flatten( uv );
            }
            else
            {
                PartPlacement{ mesh, uv }.place( parts );
            }
            end_x = place_after( uv, triangles, mesh, end_x );
        }
        auto values = mesh.vertex_attribute_manager()
                          .find_or_create_attribute< VariableAttribute >(
                              attribute, Point2D{} );
        for( index_t v = 0; v < mesh.nb_vertices(); v++ )
        {
            values->set_value( v, uv[v] );
        }
    }
} // namespace morvel
