#pragma once
// The visualisation of one track: its analysis (detector, passes, published tempo, spectrum and
// end request) and its picture state. The window and the renderer each make one per track; the
// analysis thread drives `analysis`, the drawing thread composes the frames. It lives here, above
// both halves, because analysis/ may not know the picture; a host that draws nothing (the tempo
// tool) makes an AnalysisSession alone.

#include <type_traits>
#include <utility>

#include "analysis/analysis_session.h"
#include "beat/analysis_source.h"
#include "render/figure_inputs.h"
#include "render/figure_sink.h"
#include "render/frame_composition.h"

namespace analysis {

// The analysis publishes the spectrum in the shape the figures read.
static_assert(std::is_same_v<DisplaySpectrum, render::DisplaySpectrum>);

class VisualSession {
 public:
  // source must outlive the session; sleeper as for AnalysisSession. Any thread.
  VisualSession(beat::AnalysisSource& source, AnalysisSession::Sleeper sleeper)
      : analysis(source, std::move(sleeper)) {}

  VisualSession(const VisualSession&) = delete;
  VisualSession& operator=(const VisualSession&) = delete;

  // The figures' view of the analysis's published values (live loads on every use).
  render::FigureInputs figureInputs() const {
    return {analysis.displaySpectrum, analysis.currentBpm};
  }

  // One frame of this track's picture, with the host's pushed inputs (see composeFrame in
  // frame_composition.h), in look's colours. Drawing thread only.
  void composeFrame(render::FigureSink& sink, const render::FrameInputs& frame,
                    float windowWidth, float windowHeight,
                    const render::Look& look = render::Look{}) {
    render::composeFrame(picture, sink, figureInputs(), frame, windowWidth, windowHeight, look);
  }

  // Analysis thread, except the published values, which the drawing thread reads.
  AnalysisSession analysis;
  // Drawing thread only.
  render::PictureState picture;
};

}  // namespace analysis
