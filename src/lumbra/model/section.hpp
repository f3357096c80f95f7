#pragma once
// A two-dimensional model: corners, lines and surfaces, their relationships
// and their unique vertices. Edited through SectionBuilder. See
// model_base.hpp for what every query promises.

#include <lumbra/model/model_base.hpp>

namespace morvel
{
    class Section : public detail::ModelBase< 2 >
    {
    public:
        /// An empty model with a new id.
        Section();
    };
} // namespace morvel
