#include <calvex/modifier_surface/vertex_set_modifier.hpp>

#include <vector>

namespace morvel
{
    struct VertexSetModifier::Impl
    {
        // Merge links; a vertex past the end, or linked to itself, is a
        // root. Grows only up to the largest merged vertex.
        mutable std::vector< index_t > parents;

        [[nodiscard]] index_t parent( index_t vertex ) const
        {
            return vertex < parents.size() ? parents[vertex] : vertex;
        }
    };

    VertexSetModifier::VertexSetModifier() : impl_( std::make_unique< Impl >() )
    {
    }

    VertexSetModifier::~VertexSetModifier() = default;

    index_t VertexSetModifier::updated_vertex( index_t vertex ) const
    {
        auto root = vertex;
        // Each merge links a vertex to a current root, so chains cannot
        // loop; their length is bounded by the number of merges.
        for( auto parent = impl_->parent( root ); parent != root;
             parent = impl_->parent( root ) )
        {
            root = parent;
        }
        for( auto current = vertex; current != root; )
        {
            const auto next = impl_->parents[current];
            impl_->parents[current] = root;
            current = next;
        }
        return root;
    }

    void VertexSetModifier::merge_vertex( index_t removed, index_t kept )
    {
        const auto root = updated_vertex( kept );
        const auto merged = updated_vertex( removed );
        if( removed == NO_ID || merged == root )
        {
            return;
        }
        auto& parents = impl_->parents;
        const auto old_size = static_cast< index_t >( parents.size() );
        if( merged >= old_size )
        {
            parents.resize( static_cast< std::size_t >( merged ) + 1 );
            for( auto v = old_size; v <= merged; v++ )
            {
                parents[v] = v;
            }
        }
        parents[merged] = root;
    }

    void VertexSetModifier::forget_merges()
    {
        impl_->parents.clear();
    }
} // namespace morvel
