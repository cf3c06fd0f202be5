// The sequencer's verbs: one function a verb, run inside the command's life cycle.
#pragma once

#include <string>

#include "viewer/link/command_message.h"
#include "viewer/link/link_host.h"

namespace volmira {

struct SeqVerbContext {
  LinkHost& host;
  const SeqArgs& args;
  const std::string& arguments;  // the argument text as received
  bool redraw = false;           // render and redraw the layers after the verb
  bool deferEnd = false;         // the end is reported later (a trace under way)
  bool failed = false;           // the end reports that the verb failed
};

// Runs the verb (lower case, without "seq "); an unknown verb is said and fails.
void RunSeqVerb(const std::string& verb, SeqVerbContext& c);

// Verbs of the view (seq_view_verbs.cpp).
void SeqAxis(SeqVerbContext& c);
void SeqRotate(SeqVerbContext& c);
void SeqMove(SeqVerbContext& c);
void SeqZoom(SeqVerbContext& c);

}  // namespace volmira
