#pragma once
// The queries that BRep and Section share: components, relationships,
// unique vertices and geometry. BRep adds those about blocks.
//
// Components are listed in insertion order, a fixed order while no
// component is added. Looking up a uuid the model lacks, or that names a
// component of another type, fails with LumbraException
// "[BRep::corner] No Corner with uuid ... in the BRep".
//
// Unique vertices are numbered from 0 to nb_unique_vertices() - 1; a number,
// once given, is never changed by mesh edits or cleanings.
// component_mesh_vertices lists the component mesh vertices tied to one
// unique vertex in the order they were tied (a re-tie moves a vertex to the
// end; a cleaning renumbers vertices in place).
//
// Every const query may run from several threads at once, also while a
// builder ties or unties other component mesh vertices to or from other
// unique vertices than those the queries read; nothing else may change the
// model meanwhile.
//
// Moving a model moves its content, and builders made on it follow that
// content; a moved-from model may only be destroyed or assigned to, and
// assigning to a model leaves the builders made on it unusable.

#include <memory>
#include <string_view>
#include <vector>

#include <lumbra/basic/component_mesh_vertex.hpp>
#include <lumbra/geometry/bounding_box.hpp>
#include <lumbra/model/component_range.hpp>
#include <lumbra/model/corner.hpp>
#include <lumbra/model/line.hpp>
#include <lumbra/model/surface.hpp>

namespace morvel
{
    namespace detail
    {
        template < index_t dimension >
        class ModelCore;
        template < index_t dimension >
        class ModelBuilderBase;

        template < index_t dimension >
        class ModelBase
        {
            friend class ModelBuilderBase< dimension >;

        public:
            ~ModelBase();
            ModelBase( ModelBase&& other ) noexcept;
            ModelBase& operator=( ModelBase&& other ) noexcept;

            /// Drawn when the model is created.
            [[nodiscard]] const uuid& id() const;

            [[nodiscard]] index_t nb_corners() const;
            [[nodiscard]] index_t nb_lines() const;
            [[nodiscard]] index_t nb_surfaces() const;

            [[nodiscard]] ComponentRange< Corner< dimension > > corners() const;
            [[nodiscard]] ComponentRange< Line< dimension > > lines() const;
            [[nodiscard]] ComponentRange< Surface< dimension > >
            surfaces() const;

            [[nodiscard]] const Corner< dimension >& corner(
                const uuid& id ) const;
            [[nodiscard]] const Line< dimension >& line( const uuid& id ) const;
            [[nodiscard]] const Surface< dimension >& surface(
                const uuid& id ) const;
            /// The component of that uuid, whatever its type.
            [[nodiscard]] const Component< dimension >& component(
                const uuid& id ) const;
            [[nodiscard]] const ComponentType& component_type(
                const uuid& id ) const;

            // Relationships. A boundary of a component bounds it (a corner of
            // a line, a line of a surface, a surface of a block); the
            // incidences of a component are the components it bounds.
            // Internal components lie inside a component without bounding it;
            // the embeddings of a component are those it lies inside. Lists
            // keep the order the relationships were added.

            [[nodiscard]] ComponentRange< Corner< dimension > > boundaries(
                const Line< dimension >& line ) const;
            [[nodiscard]] ComponentRange< Line< dimension > > boundaries(
                const Surface< dimension >& surface ) const;
            [[nodiscard]] ComponentRange< Line< dimension > > incidences(
                const Corner< dimension >& corner ) const;
            [[nodiscard]] ComponentRange< Surface< dimension > > incidences(
                const Line< dimension >& line ) const;
            [[nodiscard]] ComponentRange< Corner< dimension > >
            internal_corners( const Surface< dimension >& surface ) const;
            [[nodiscard]] ComponentRange< Line< dimension > > internal_lines(
                const Surface< dimension >& surface ) const;
            [[nodiscard]] ComponentRange< Surface< dimension > >
            embedding_surfaces( const Corner< dimension >& corner ) const;
            [[nodiscard]] ComponentRange< Surface< dimension > >
            embedding_surfaces( const Line< dimension >& line ) const;

            [[nodiscard]] index_t nb_boundaries( const uuid& id ) const;
            [[nodiscard]] index_t nb_incidences( const uuid& id ) const;
            /// Internal components of every type.
            [[nodiscard]] index_t nb_internals( const uuid& id ) const;
            [[nodiscard]] index_t nb_embeddings( const uuid& id ) const;
            /// Whether `boundary` bounds `incident`.
            [[nodiscard]] bool is_boundary(
                const Component< dimension >& boundary,
                const Component< dimension >& incident ) const;
            /// Whether `internal` lies inside `embedding`.
            [[nodiscard]] bool is_internal(
                const Component< dimension >& internal,
                const Component< dimension >& embedding ) const;

            // Geometry

            /// The box of every component mesh; empty for a model without
            /// vertices.
            [[nodiscard]] BoundingBox< dimension > bounding_box() const;

            /// Whether the line has no free end: its mesh has at least one
            /// active edge, no vertex with more than two active edges, and
            /// either every vertex with edges has two of them, or the only
            /// two vertices with one edge are tied to the same unique vertex.
            [[nodiscard]] bool is_closed( const Line< dimension >& line ) const;

            // Unique vertices

            [[nodiscard]] index_t nb_unique_vertices() const;
            /// NO_ID when the vertex is not tied. The vertex must exist.
            [[nodiscard]] index_t unique_vertex(
                const ComponentMeshVertex& component_vertex ) const;
            /// Every component mesh vertex tied to it, in tying order.
            [[nodiscard]] std::vector< ComponentMeshVertex >
            component_mesh_vertices( index_t unique_vertex ) const;
            /// The vertices of that component's mesh tied to it, in tying
            /// order.
            [[nodiscard]] std::vector< index_t > component_mesh_vertices(
                index_t unique_vertex, const uuid& component ) const;
            /// Those in components of that type, in tying order.
            [[nodiscard]] std::vector< ComponentMeshVertex >
            component_mesh_vertices(
                index_t unique_vertex, const ComponentType& type ) const;
            [[nodiscard]] bool has_component_mesh_vertices(
                index_t unique_vertex, const ComponentType& type ) const;

        protected:
            ModelBase(
                std::string_view model_name, std::string_view builder_name );

            [[nodiscard]] const ModelCore< dimension >& core() const;

            /// The related components of `component` (which must be of this
            /// model) of the given type, as stored; the caller knows their
            /// class.
            [[nodiscard]] std::span< Component< dimension >* const >
            boundary_list( const Component< dimension >& component,
                std::string_view method ) const;
            [[nodiscard]] std::span< Component< dimension >* const >
            incidence_list( const Component< dimension >& component,
                std::string_view method ) const;
            [[nodiscard]] std::span< Component< dimension >* const >
            internal_list( const Component< dimension >& component,
                const ComponentType& type, std::string_view method ) const;
            [[nodiscard]] std::span< Component< dimension >* const >
            embedding_list( const Component< dimension >& component,
                const ComponentType& type, std::string_view method ) const;

        private:
            std::unique_ptr< ModelCore< dimension > > core_;
        };
    } // namespace detail
} // namespace morvel
