/*
 * Checks that FenwoldSurfaceCommon::initialize, called twice, initialises the metric library
 * exactly once and only after the cutter library is ready. It also checks that the call leaves
 * both the surface-common library and the model library initialised. A recording subclass,
 * installed as the FenwoldMetric singleton, watches the initialisation from inside.
 */
#include <typeinfo>

#include <gtest/gtest.h>

#include <calvex/cutter_surface/calvex_cutter_surface.hpp>
#include <fenwold/metric/common.hpp>
#include <fenwold/surface/common/common.hpp>
#include <lumbra/model/lumbra_model.hpp>

namespace
{
    using namespace morvel;

    /// Stands in for the metric library: counts its initialisations and
    /// notes whether the cutter library was ready before it.
    class RecordingMetricLibrary : public FenwoldMetric
    {
    public:
        // Static, so the counts survive after the singleton instance is created and can be read
        // without it.
        static inline int nb_initializations{ 0 };
        static inline bool cutter_was_ready{ false };

    protected:
        // Records the call and whether the cutter was ready, then delegates to the base class so
        // the real metric set-up still runs.
        void do_initialize() override
        {
            nb_initializations++;
            cutter_was_ready = find_or_create_library< CalvexCutterSurface >()
                                   .is_initialized();
            FenwoldMetric::do_initialize();
        }
    };

    TEST( FenwoldSurfaceCommon, initialises_the_cutter_then_the_metric_once )
    {
        // Installed before the first initialize, so the metric library found during initialisation
        // is the recorder.
        Singleton::set_instance( typeid( FenwoldMetric ),
            std::make_unique< RecordingMetricLibrary >() );
        FenwoldSurfaceCommon::initialize();
        FenwoldSurfaceCommon::initialize();
        EXPECT_EQ( RecordingMetricLibrary::nb_initializations, 1 );
        EXPECT_TRUE( RecordingMetricLibrary::cutter_was_ready );
        EXPECT_TRUE(
            find_or_create_library< FenwoldSurfaceCommon >().is_initialized() );
        EXPECT_TRUE( find_or_create_library< LumbraModel >().is_initialized() );
    }
} // namespace
