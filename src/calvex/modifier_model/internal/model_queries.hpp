#pragma once
// Read-only lookups over a model that the plans, the conflict checks and the
// edits of the model modifiers share: the component types, the meshes as
// triangulated surfaces and tetrahedral solids, the unique vertex of a
// component mesh vertex, the unique vertices a move or a collapse sends to its
// point, the components around a line or a surface, and the mesh edges
// between two unique vertices. Templates over the dimension are
// defined for 2 (Section) and 3 (BRep).

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <calvex/modifier_model/model_validity.hpp>
#include <lumbra/basic/component_id.hpp>
#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/basic/component_type.hpp>
#include <lumbra/mesh/attribute_manager.hpp>
#include <lumbra/mesh/mesh_element.hpp>
#include <lumbra/mesh/tetrahedral_solid.hpp>
#include <lumbra/mesh/triangulated_surface.hpp>
#include <lumbra/mesh/variable_attribute.hpp>
#include <lumbra/model/model_traits.hpp>
#include <lumbra/model/unique_vertex_attribute.hpp>

namespace morvel::detail
{
    /// The types of the components, as the model names them.
    [[nodiscard]] const ComponentType& corner_type();
    [[nodiscard]] const ComponentType& line_type();
    [[nodiscard]] const ComponentType& surface_type();
    [[nodiscard]] const ComponentType& block_type();

    template < index_t dimension >
    const TriangulatedSurface< dimension >& triangulated(
        const Surface< dimension >& surface )
    {
        return dynamic_cast< const TriangulatedSurface< dimension >& >(
            surface.mesh() );
    }

    [[nodiscard]] const TetrahedralSolid< 3 >& tetrahedral(
        const Block3D& block );

    template < index_t dimension >
    index_t unique_vertex_of( const ModelOf< dimension >& model,
        const ComponentID& component, index_t vertex )
    {
        return model.unique_vertex( ComponentMeshVertex{ component, vertex } );
    }

    /// The ties of the mesh's vertices to unique vertices: the values the
    /// model gives, found once per mesh rather than by uuid at every vertex.
    template < typename Mesh >
    std::shared_ptr< const VariableAttribute< index_t > > vertex_ties(
        const Mesh& mesh )
    {
        return mesh.vertex_attribute_manager()
            .template find_attribute< index_t >( UNIQUE_VERTEX_ATTRIBUTE_NAME );
    }

    /// The corner points of the tetrahedron with these vertices.
    [[nodiscard]] std::array< Point3D, 4 > tetrahedron_points(
        const TetrahedralSolid< 3 >& mesh,
        const std::array< index_t, 4 >& vertices );

    /// The unique vertices a move or a collapse sends to its point: one for
    /// a move (both the same), the two ends for a collapse.
    struct MovedUniqueVertices
    {
        [[nodiscard]] bool moves( index_t unique_vertex ) const
        {
            return unique_vertex != NO_ID
                   && ( unique_vertex == first || unique_vertex == second );
        }

        index_t first{ NO_ID };
        index_t second{ NO_ID };
    };

    /// Which of the moved unique vertices an element holds: one holding both
    /// ends of a collapse vanishes with it.
    class HeldEnds
    {
    public:
        /// Notes the unique vertex of a corner; whether it moves.
        bool add( const MovedUniqueVertices& moved, index_t unique_vertex )
        {
            if( !moved.moves( unique_vertex ) )
            {
                return false;
            }
            held_[unique_vertex == moved.first ? 0 : 1] = true;
            return true;
        }

        [[nodiscard]] bool holds_both() const
        {
            return held_[0] && held_[1];
        }

    private:
        std::array< bool, 2 > held_{ false, false };
    };

    template < typename T >
    void push_unique( std::vector< const T* >& list, const T& item )
    {
        if( std::find( list.begin(), list.end(), &item ) == list.end() )
        {
            list.push_back( &item );
        }
    }

    /// The components of the ranges, each once, in range order.
    template < typename T, typename... Ranges >
    std::vector< const T* > distinct( const Ranges&... ranges )
    {
        std::vector< const T* > result;
        const auto add = [&result]( const auto& range ) {
            for( const auto& item : range )
            {
                push_unique( result, item );
            }
        };
        ( add( ranges ), ... );
        return result;
    }

    template < index_t dimension >
    std::vector< const Surface< dimension >* > surfaces_around_line(
        const ModelOf< dimension >& model, const Line< dimension >& line )
    {
        return distinct< Surface< dimension > >(
            model.incidences( line ), model.embedding_surfaces( line ) );
    }

    /// The blocks the surface bounds or lies inside, each once.
    [[nodiscard]] std::vector< const Block3D* > blocks_around_surface(
        const BRep& model, const Surface3D& surface );

    /// The blocks the line lies inside, then those around the surfaces
    /// around the line, each once.
    [[nodiscard]] std::vector< const Block3D* > blocks_around_line(
        const BRep& model, const Line3D& line );

    /// Whether a tetrahedron around vertex0 holds vertex1.
    [[nodiscard]] bool tetrahedra_join(
        const TetrahedralSolid< 3 >& mesh, index_t vertex0, index_t vertex1 );

    /// The pairs of block vertices tied to `from` and to `to` that a
    /// tetrahedron joins.
    [[nodiscard]] std::vector< std::array< index_t, 2 > > block_edges_between(
        const BRep& model, const Block3D& block, index_t from, index_t to );

    /// The edges of the lines bounding or inside the surface that join the
    /// unique vertices of the surface edge's ends (none when an end is
    /// untied or both are tied to one unique vertex).
    template < index_t dimension >
    [[nodiscard]] std::vector< LineMeshEdge > line_edges_on_surface_edge(
        const ModelOf< dimension >& model, const Surface< dimension >& surface,
        const PolygonEdge& edge );
} // namespace morvel::detail
