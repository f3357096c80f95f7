/*
 * Builds read-only lookups from the model's unique-vertex ties and the mesh adjacency. It provides
 * the component type names as statics, casts block meshes to tetrahedral solids, and gathers the
 * blocks around a surface or line, each once in a fixed order. It also finds the mesh edges
 * joining two unique vertices. Each edge search starts from the component mesh vertices tied to
 * one unique vertex, walks to their mesh neighbours and compares each neighbour's unique vertex
 * with the other. line_edges_on_surface_edge chains these searches to find the line edges lying
 * under a surface edge.
 */
#include <calvex/modifier_model/internal/model_queries.hpp>

namespace
{
    using namespace morvel;
    using namespace morvel::detail;

    /// Active line edges from a vertex tied to `from` to one tied to `to`.
    template < index_t dimension >
    std::vector< index_t > line_edges_between(
        const ModelOf< dimension >& model, const Line< dimension >& line,
        index_t from, index_t to )
    {
        std::vector< index_t > result;
        const auto& mesh = line.mesh();
        for( const auto vertex :
            model.component_mesh_vertices( from, line.id() ) )
        {
            for( const auto& end : mesh.edges_around_vertex( vertex ) )
            {
                const auto other = mesh.edge_vertex( end.opposite() );
                // The find keeps each edge once: when `from` equals `to`, an edge whose two ends
                // are both tied to it is reached from each end.
                if( unique_vertex_of< dimension >(
                        model, line.component_id(), other )
                        == to
                    && std::find( result.begin(), result.end(), end.edge )
                           == result.end() )
                {
                    result.push_back( end.edge );
                }
            }
        }
        return result;
    }
} // namespace

namespace morvel::detail
{
    // Each type is built on the first call as a function-local static, so every caller gets the
    // same object, and C++ makes that first initialisation thread safe.
    const ComponentType& corner_type()
    {
        static const ComponentType type{ "Corner" };
        return type;
    }
    const ComponentType& line_type()
    {
        static const ComponentType type{ "Line" };
        return type;
    }
    const ComponentType& surface_type()
    {
        static const ComponentType type{ "Surface" };
        return type;
    }
    const ComponentType& block_type()
    {
        static const ComponentType type{ "Block" };
        return type;
    }

    const TetrahedralSolid< 3 >& tetrahedral( const Block3D& block )
    {
        // The reference dynamic_cast throws std::bad_cast, rather than returning null, when the
        // block's mesh is not a TetrahedralSolid<3>.
        return dynamic_cast< const TetrahedralSolid< 3 >& >( block.mesh() );
    }

    std::array< Point3D, 4 > tetrahedron_points(
        const TetrahedralSolid< 3 >& mesh,
        const std::array< index_t, 4 >& vertices )
    {
        return { mesh.point( vertices[0] ), mesh.point( vertices[1] ),
            mesh.point( vertices[2] ), mesh.point( vertices[3] ) };
    }

    std::vector< const Block3D* > blocks_around_surface(
        const BRep& model, const Surface3D& surface )
    {
        // Incident blocks come first, then the embedding blocks not already listed; pointers are
        // compared, so a block in both ranges appears once.
        return distinct< Block3D >(
            model.incidences( surface ), model.embedding_blocks( surface ) );
    }

    std::vector< const Block3D* > blocks_around_line(
        const BRep& model, const Line3D& line )
    {
        std::vector< const Block3D* > result;
        // push_unique scans the whole list on each insert, so the cost grows with the square of
        // the number of blocks met.
        for( const auto& block : model.embedding_blocks( line ) )
        {
            push_unique( result, block );
        }
        for( const auto* surface : surfaces_around_line< 3 >( model, line ) )
        {
            for( const auto* block : blocks_around_surface( model, *surface ) )
            {
                push_unique( result, *block );
            }
        }
        return result;
    }

    bool tetrahedra_join(
        const TetrahedralSolid< 3 >& mesh, index_t vertex0, index_t vertex1 )
    {
        // Returns at the first tetrahedron around vertex0 that holds vertex1; a vertex with no
        // tetrahedron around it gives false.
        for( const auto& corner : mesh.polyhedra_around_vertex( vertex0 ) )
        {
            const auto vertices =
                mesh.tetrahedron_vertices( corner.polyhedron );
            if( std::find( vertices.begin(), vertices.end(), vertex1 )
                != vertices.end() )
            {
                return true;
            }
        }
        return false;
    }

    std::vector< std::array< index_t, 2 > > block_edges_between(
        const BRep& model, const Block3D& block, index_t from, index_t to )
    {
        std::vector< std::array< index_t, 2 > > result;
        const auto& mesh = tetrahedral( block );
        // The `to` vertices are fetched once. Every pair of a `from` vertex and a `to` vertex is
        // then tested by a scan of the tetrahedra around the `from` vertex. Each pair is stored as
        // (from side, to side).
        const auto to_vertices =
            model.component_mesh_vertices( to, block.id() );
        for( const auto vertex0 :
            model.component_mesh_vertices( from, block.id() ) )
        {
            for( const auto vertex1 : to_vertices )
            {
                // A vertex tied to both ends occurs only when `from` equals `to`. Skipping it
                // stops a vertex from pairing with itself, since every tetrahedron around it holds
                // it.
                if( vertex0 != vertex1
                    && tetrahedra_join( mesh, vertex0, vertex1 ) )
                {
                    result.push_back( { vertex0, vertex1 } );
                }
            }
        }
        return result;
    }

    template < index_t dimension >
    std::vector< LineMeshEdge > line_edges_on_surface_edge(
        const ModelOf< dimension >& model, const Surface< dimension >& surface,
        const PolygonEdge& edge )
    {
        const auto& mesh = surface.mesh();
        const auto from = unique_vertex_of< dimension >( model,
            surface.component_id(), mesh.polygon_edge_vertex( edge, 0 ) );
        const auto to = unique_vertex_of< dimension >( model,
            surface.component_id(), mesh.polygon_edge_vertex( edge, 1 ) );
        std::vector< LineMeshEdge > result;
        // A surface edge collapsed onto one unique vertex, or with an untied end, lies on no line
        // edge.
        if( from == NO_ID || to == NO_ID || from == to )
        {
            return result;
        }
        // Most surface edges have an end on no line: one look at the ends'
        // ties spares a look-up per line of the surface.
        if( !model.has_component_mesh_vertices( from, line_type() )
            || !model.has_component_mesh_vertices( to, line_type() ) )
        {
            return result;
        }
        for( const auto* line :
            distinct< Line< dimension > >(
                model.boundaries( surface ), model.internal_lines( surface ) ) )
        {
            for( const auto line_edge :
                line_edges_between< dimension >( model, *line, from, to ) )
            {
                result.push_back( { line->id(), line_edge } );
            }
            // This reverse search reaches the same edges from their other end. A line edge joining
            // a (tied to `from`) and b (tied to `to`) is found at a above and at b here, so
            // none_of keeps one entry for it.
            for( const auto line_edge :
                line_edges_between< dimension >( model, *line, to, from ) )
            {
                if( std::none_of( result.begin(), result.end(),
                        [&]( const LineMeshEdge& found ) {
                            return found.line == line->id()
                                   && found.edge == line_edge;
                        } ) )
                {
                    result.push_back( { line->id(), line_edge } );
                }
            }
        }
        return result;
    }

    // The template is defined only in this file, so only these two dimensions can be linked
    // against.
    template std::vector< LineMeshEdge > line_edges_on_surface_edge< 2 >(
        const ModelOf< 2 >&, const Surface< 2 >&, const PolygonEdge& );
    template std::vector< LineMeshEdge > line_edges_on_surface_edge< 3 >(
        const ModelOf< 3 >&, const Surface< 3 >&, const PolygonEdge& );
} // namespace morvel::detail
