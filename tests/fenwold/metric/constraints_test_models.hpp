/*
 * Builds small models for metric tests: single-edge lines and single-polygon surfaces, plus blocks
 * bounded by the exposed faces of the inside voxels of a rectilinear lattice. Options can leave
 * one surface off the boundary, make it polygonal, flip every other triangle, or skip tying
 * vertices. VoxelBlock answers point and box queries on the same lattice used to build the block,
 * giving an exact reference for that geometry. ProgressRecorder swaps in as the ProgressLogger
 * sink and keeps one report per task id. TemporaryFolder and read_file give tests a scratch
 * directory and whole-file reads.
 */
#pragma once
// Tiny models for the tests of block painting and metric constraints.

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <lumbra/basic/progress_logger.hpp>
#include <lumbra/basic/uuid.hpp>
#include <lumbra/mesh/edged_curve_builder.hpp>
#include <lumbra/mesh/point_set_builder.hpp>
#include <lumbra/mesh/polygonal_surface_builder.hpp>
#include <lumbra/mesh/triangulated_surface_builder.hpp>
#include <lumbra/model/brep.hpp>
#include <lumbra/model/brep_builder.hpp>
#include <lumbra/model/section.hpp>
#include <lumbra/model/section_builder.hpp>

#include <support/model_building.hpp>

namespace morvel::metric_test
{
    using test::add_corner;

    /// A line of one edge from `from` to `to`.
    template < index_t dimension >
    uuid add_line( detail::ModelBuilderBase< dimension >& builder,
        const Point< dimension >& from, const Point< dimension >& to )
    {
        const std::array< Point< dimension >, 2 > ends{ from, to };
        return test::add_polyline< dimension >( builder, ends, false );
    }

    /// A surface of one triangle, triangulated or polygonal.
    template < index_t dimension >
    uuid add_triangle( detail::ModelBuilderBase< dimension >& builder,
        const std::array< Point< dimension >, 3 >& points,
        SurfaceMeshType type = SurfaceMeshType::triangulated )
    {
        // The surface is added with its mesh type first; its mesh builder is then fetched by that
        // id.
        const auto id = builder.add_surface( type );
        auto mesh = builder.surface_mesh_builder( id );
        std::array< index_t, 3 > vertices;
        for( index_t v = 0; v < 3; v++ )
        {
            // create_point returns each vertex index in creation order, and the polygon lists them
            // in the caller's point order, which fixes the triangle's orientation.
            vertices[v] = mesh->create_point( points[v] );
        }
        mesh->create_polygon( vertices );
        return id;
    }

    /// A block made of the voxels of a rectilinear lattice (node coordinates
    /// per axis) for which `inside(i, j, k)` holds. Its boundary is every
    /// voxel face between an inside and an outside voxel, two triangles per
    /// face oriented outwards, one surface per outward direction (-x, +x,
    /// -y, +y, -z, +z, those that have faces); surface vertices at one node
    /// are tied to one unique vertex.
    struct VoxelBlockOptions
    {
        /// Direction (0 to 5) whose surface is built but not made a boundary
        /// of the block: an open boundary.
        std::optional< int > left_out_direction{};
        /// Direction whose surface is polygonal (quads).
        std::optional< int > polygonal_direction{};
        /// Direction whose surface has every other triangle reversed.
        std::optional< int > misoriented_direction{};
        // When false, add_voxel_block builds every surface but ties none of its vertices to unique
        // vertices, so coincident vertices of different surfaces stay unrelated.
        bool tie_unique_vertices{ true };
    };

    // nodes[a] holds the lattice coordinates along axis a, which the queries assume to be
    // ascending. Voxel index n on that axis spans nodes[a][n] to nodes[a][n + 1], so n nodes give
    // n - 1 voxels.
    struct VoxelBlock
    {
        std::array< std::vector< double >, 3 > nodes;
        // is_inside checks the bounds first, so inside is only ever called with indices of real
        // voxels.
        std::function< bool( index_t, index_t, index_t ) > inside;

        // Indices are signed so a neighbour one step past either end can be asked about; it counts
        // as outside, which exposes the faces on the lattice's edge. With 3 nodes on an axis,
        // voxels 0 and 1 exist, while index 2 fails 2 + 1 < 3 and index -1 fails the sign test.
        [[nodiscard]] bool is_inside( std::array< long, 3 > voxel ) const
        {
            for( index_t a = 0; a < 3; a++ )
            {
                if( voxel[a] < 0
                    || voxel[a] + 1 >= static_cast< long >( nodes[a].size() ) )
                {
                    return false;
                }
            }
            return inside( static_cast< index_t >( voxel[0] ),
                static_cast< index_t >( voxel[1] ),
                static_cast< index_t >( voxel[2] ) );
        }

        /// Whether the point is in the closed union of the inside voxels.
        [[nodiscard]] bool contains_point( const Point3D& point ) const
        {
            // The intervals are closed, so a coordinate on a node falls in both neighbouring
            // voxels. With nodes {0, 1, 2}, a value of 1 gives candidates {0, 1}, and a point on a
            // shared face is contained if either voxel is inside.
            std::array< std::vector< long >, 3 > candidates;
            for( index_t a = 0; a < 3; a++ )
            {
                for( std::size_t n = 0; n + 1 < nodes[a].size(); n++ )
                {
                    if( point.value( a ) >= nodes[a][n]
                        && point.value( a ) <= nodes[a][n + 1] )
                    {
                        candidates[a].push_back( static_cast< long >( n ) );
                    }
                }
            }
            // If any axis has no candidate, the result is false; this happens for a coordinate
            // beyond the lattice or for NaN, which fails both comparisons.
            for( const auto i : candidates[0] )
            {
                for( const auto j : candidates[1] )
                {
                    for( const auto k : candidates[2] )
                    {
                        if( is_inside( { i, j, k } ) )
                        {
                            return true;
                        }
                    }
                }
            }
            return false;
        }

        /// Whether the closed box meets the closed union of inside voxels.
        [[nodiscard]] bool meets_box(
            const Point3D& min, const Point3D& max ) const
        {
            // Every voxel of the lattice is tested in turn; there is no early bound on the
            // indices.
            for( std::size_t i = 0; i + 1 < nodes[0].size(); i++ )
            {
                for( std::size_t j = 0; j + 1 < nodes[1].size(); j++ )
                {
                    for( std::size_t k = 0; k + 1 < nodes[2].size(); k++ )
                    {
                        const std::array< std::size_t, 3 > voxel{ i, j, k };
                        if( !is_inside( { static_cast< long >( i ),
                                static_cast< long >( j ),
                                static_cast< long >( k ) } ) )
                        {
                            continue;
                        }
                        // A voxel meets the box when, on each axis, its lower node is at most max
                        // and its upper node at least min. Both are closed, so touching along a
                        // face or a corner counts: a voxel [0, 1] on an axis meets a box whose
                        // range there is [1, 3].
                        bool meets = true;
                        for( index_t a = 0; a < 3; a++ )
                        {
                            meets = meets
                                    && nodes[a][voxel[a]] <= max.value( a )
                                    && nodes[a][voxel[a] + 1] >= min.value( a );
                        }
                        if( meets )
                        {
                            return true;
                        }
                    }
                }
            }
            return false;
        }
    };

    struct BlockModel
    {
        // brep must stay declared before builder: members are initialized in declaration order,
        // and builder is constructed from brep.
        BRep brep;
        BRepBuilder builder{ brep };
        uuid block;
        // add_voxel_block appends one id per direction that has faces, in the order -x, +x, -y,
        // +y, -z, +z, so it can hold fewer than six.
        std::vector< uuid > surfaces;

        [[nodiscard]] const Block3D& block3d() const
        {
            return brep.block( block );
        }
    };

    // For each of the six directions, collects every face between an inside voxel and an outside
    // neighbour. It then makes one surface of them, links it as a boundary of the new block unless
    // the options leave it out, meshes the faces, and finally ties the surface's vertices to
    // unique vertices shared by the whole block.
    inline void add_voxel_block( BlockModel& model, const VoxelBlock& voxels,
        const VoxelBlockOptions& options = {} )
    {
        auto& builder = model.builder;
        model.block = builder.add_block();
        // This map is shared by all six directions and keyed by lattice node, so a node where
        // several surfaces meet ends up with one unique vertex for all of them.
        std::map< std::array< std::size_t, 3 >, index_t > unique_vertices;
        for( int direction = 0; direction < 6; direction++ )
        {
            // Even directions face towards -axis and odd ones towards +axis. Direction 3 gives
            // axis 1, positive (+y), and then b = 2 and c = 0 are the other two axes in cyclic
            // order.
            const auto axis = static_cast< index_t >( direction / 2 );
            const bool positive = direction % 2 == 1;
            const auto b = ( axis + 1 ) % 3;
            const auto c = ( axis + 2 ) % 3;
            std::vector< std::array< std::array< std::size_t, 3 >, 4 > > faces;
            for( std::size_t i = 0; i + 1 < voxels.nodes[0].size(); i++ )
            {
                for( std::size_t j = 0; j + 1 < voxels.nodes[1].size(); j++ )
                {
                    for( std::size_t k = 0; k + 1 < voxels.nodes[2].size();
                         k++ )
                    {
                        std::array< long, 3 > voxel{ static_cast< long >( i ),
                            static_cast< long >( j ),
                            static_cast< long >( k ) };
                        if( !voxels.is_inside( voxel ) )
                        {
                            continue;
                        }
                        // The face is exposed only when the voxel across it is outside, including
                        // a voxel beyond the lattice.
                        auto neighbour = voxel;
                        neighbour[axis] += positive ? 1 : -1;
                        if( voxels.is_inside( neighbour ) )
                        {
                            continue;
                        }
                        std::array< std::array< std::size_t, 3 >, 4 > face;
                        const std::array< std::array< int, 2 >, 4 > corners{
                            { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }
                        };
                        for( std::size_t n = 0; n < 4; n++ )
                        {
                            // Counter-clockwise in (b, c) turns around +axis.
                            const auto& corner = corners[positive ? n : 3 - n];
                            std::array< std::size_t, 3 > node{ i, j, k };
                            // A +axis face lies on the voxel's far node plane (index + 1), and a
                            // -axis face on its near plane.
                            node[axis] += positive ? 1 : 0;
                            node[b] += static_cast< std::size_t >( corner[0] );
                            node[c] += static_cast< std::size_t >( corner[1] );
                            face[n] = node;
                        }
                        faces.push_back( face );
                    }
                }
            }
            // A direction with no exposed faces gets no surface and no entry in model.surfaces.
            if( faces.empty() )
            {
                continue;
            }
            // Comparing an empty optional with an int is false, so an option left unset selects no
            // direction.
            const bool polygonal = options.polygonal_direction == direction;
            const auto surface = builder.add_surface(
                polygonal ? SurfaceMeshType::polygonal
                          : SurfaceMeshType::triangulated );
            model.surfaces.push_back( surface );
            // A left-out surface is still created and meshed; it is just not linked to the block.
            if( options.left_out_direction != direction )
            {
                builder.add_surface_block_boundary_relationship(
                    surface, model.block );
            }
            auto mesh = builder.surface_mesh_builder( surface );
            // The map is local to this surface, so a node shared by several faces of one surface
            // becomes a single mesh point. The same node gets a separate point in each other
            // surface.
            std::map< std::array< std::size_t, 3 >, index_t > vertices;
            const auto vertex = [&](
                                    const std::array< std::size_t, 3 >& node ) {
                // Inserting NO_ID first and creating the point only on insertion makes each node's
                // point be created once per surface.
                const auto [found, inserted] =
                    vertices.try_emplace( node, NO_ID );
                if( inserted )
                {
                    found->second = mesh->create_point( Point3D{
                        { voxels.nodes[0][node[0]], voxels.nodes[1][node[1]],
                            voxels.nodes[2][node[2]] } } );
                }
                return found->second;
            };
            for( const auto& face : faces )
            {
                std::array< index_t, 4 > quad;
                for( std::size_t n = 0; n < 4; n++ )
                {
                    quad[n] = vertex( face[n] );
                }
                // Polygonal surfaces keep each quad whole; the other branches split it along the
                // diagonal from quad[0] to quad[2].
                if( polygonal )
                {
                    mesh->create_polygon( quad );
                }
                else if( options.misoriented_direction == direction )
                {
                    // Listing the second triangle as 0, 3, 2 reverses it relative to the first, so
                    // half of this surface's triangles face inwards.
                    mesh->create_polygon(
                        std::array< index_t, 3 >{ quad[0], quad[1], quad[2] } );
                    mesh->create_polygon(
                        std::array< index_t, 3 >{ quad[0], quad[3], quad[2] } );
                }
                else
                {
                    mesh->create_polygon(
                        std::array< index_t, 3 >{ quad[0], quad[1], quad[2] } );
                    // Both 0, 1, 2 and 0, 2, 3 keep the quad's turning, so both triangles face
                    // outwards.
                    mesh->create_polygon(
                        std::array< index_t, 3 >{ quad[0], quad[2], quad[3] } );
                }
            }
            mesh.reset();
            if( !options.tie_unique_vertices )
            {
                continue;
            }
            const ComponentID component{ Surface3D::component_type_static(),
                surface };
            // Each node reuses a unique vertex already made for an earlier surface. For example,
            // the corner node (0, 0, 0) of a solid block lies on the -x, -y and -z surfaces and
            // gets one unique vertex for all three.
            for( const auto& [node, v] : vertices )
            {
                const auto [found, inserted] =
                    unique_vertices.try_emplace( node, NO_ID );
                if( inserted )
                {
                    found->second = builder.create_unique_vertex();
                }
                builder.set_unique_vertex( { component, v }, found->second );
            }
        }
    }

    /// Uniform nodes from `from` to `to` in `nb` steps.
    inline std::vector< double > nodes( double from, double to, int nb )
    {
        std::vector< double > result;
        for( int n = 0; n <= nb; n++ )
        {
            // nb steps give nb + 1 values, both ends included: nodes(0, 1, 4) gives 0, 0.25, 0.5,
            // 0.75 and 1.
            result.push_back( from + ( to - from ) * n / nb );
        }
        return result;
    }

    /// Every voxel of the lattice inside.
    inline VoxelBlock solid_block( std::vector< double > x,
        std::vector< double > y, std::vector< double > z )
    {
        // Every voxel is inside, so the only faces are those on the lattice's outer planes.
        return { { std::move( x ), std::move( y ), std::move( z ) },
            []( index_t, index_t, index_t ) { return true; } };
    }

    /// The cube [from, to]^3 cut into nb voxels along each axis.
    inline VoxelBlock cube_block( double from, double to, int nb )
    {
        // cube_block(0, 1, 2) has 3 nodes per axis, hence 8 voxels and six surfaces of 4 quads,
        // each quad split into 2 triangles.
        return solid_block( nodes( from, to, nb ), nodes( from, to, nb ),
            nodes( from, to, nb ) );
    }

    /// Records the progress reports it receives; installed for its life.
    class ProgressRecorder : public ProgressSink
    {
    public:
        struct Report
        {
            std::string title;
            index_t nb_steps{ 0 };
            index_t final_count{ 0 };
            bool ended{ false };
        };

        // The sink that was active before is kept in previous_. Only uninstall puts it back, since
        // no destructor is shown that does so.
        static std::shared_ptr< ProgressRecorder > install()
        {
            auto recorder = std::make_shared< ProgressRecorder >();
            recorder->previous_ = ProgressLogger::set_sink( recorder );
            return recorder;
        }

        void uninstall()
        {
            ProgressLogger::set_sink( previous_ );
        }

        void start( uuid id, std::string_view title, index_t nb_steps ) override
        {
            std::lock_guard lock{ mutex_ };
            // Reports are keyed by the task id's string, so a second start with the same id
            // replaces the earlier report. The lock guards reports_ across start, end and reads.
            reports_[id.string()] = { std::string{ title }, nb_steps, 0,
                false };
        }

        // Intermediate updates are ignored; only the count passed to end is kept.
        void update( uuid, index_t, index_t ) override {}

        void end( uuid id, index_t current, index_t nb_steps ) override
        {
            std::lock_guard lock{ mutex_ };
            // If end arrives for an id never started, operator[] creates a report with an empty
            // title, which a lookup by a non-empty title never returns.
            auto& report = reports_[id.string()];
            report.final_count = current;
            report.nb_steps = nb_steps;
            report.ended = true;
        }

        // Returns copies in the map's order of id strings, not in the order the tasks started.
        [[nodiscard]] std::vector< Report > reports_titled(
            std::string_view title ) const
        {
            std::lock_guard lock{ mutex_ };
            std::vector< Report > result;
            for( const auto& [id, report] : reports_ )
            {
                if( report.title == title )
                {
                    result.push_back( report );
                }
            }
            return result;
        }

    private:
        // mutable so that the const reports_titled can lock it.
        mutable std::mutex mutex_;
        std::map< std::string, Report > reports_;
        std::shared_ptr< ProgressSink > previous_;
    };

    /// A fresh folder removed with everything in it at the end.
    class TemporaryFolder
    {
    public:
        TemporaryFolder()
            : path_( std::filesystem::temp_directory_path()
                     / ( "metric_constraints_" + uuid{}.string() ) )
        {
            std::filesystem::create_directories( path_ );
        }

        ~TemporaryFolder()
        {
            // The error_code overload of remove_all reports failure through ignored instead of
            // throwing from the destructor.
            std::error_code ignored;
            std::filesystem::remove_all( path_, ignored );
        }

        // Copying is deleted so that only one object ever removes the folder.
        TemporaryFolder( const TemporaryFolder& ) = delete;
        TemporaryFolder& operator=( const TemporaryFolder& ) = delete;

        [[nodiscard]] std::string file( std::string_view name ) const
        {
            return ( path_ / name ).string();
        }

        [[nodiscard]] std::string write(
            std::string_view name, std::string_view content ) const
        {
            const auto path = file( name );
            // The stream is destroyed when the function returns, which flushes and closes the file
            // before the caller uses the path.
            std::ofstream output{ path, std::ios::binary };
            output << content;
            return path;
        }

        [[nodiscard]] bool is_empty() const
        {
            // Lets a test check that nothing was left in the folder.
            return std::filesystem::is_empty( path_ );
        }

    private:
        std::filesystem::path path_;
    };

    inline std::string read_file( const std::string& path )
    {
        std::ifstream input{ path, std::ios::binary };
        // Copies every byte of the file; a file that cannot be opened yields an empty string.
        return { std::istreambuf_iterator< char >{ input },
            std::istreambuf_iterator< char >{} };
    }
} // namespace morvel::metric_test
