#pragma once
// The canvas's movie commands in the program: "Movie" (33520) makes a new movie element of the scene
// from "Movie Properties", "Show Movie Properties" (33260) edits the selected movie element, its values
// into the dialog and, after OK, back into the element.

#include <string>

class QWidget;

namespace kesto {

class CMfcglView;
class CMoviePrimitive;
class CMovieDialog;

inline constexpr unsigned kMovieCommand = 33520;
inline constexpr unsigned kMoviePropertiesCommand = 33260;
inline constexpr const char* kMovieCouldNotBeLoaded = "%s could not be loaded";

class CTimelineDoc;

// The dialog's members from a movie element, and the element from them.
void FillMovieDialog(CMovieDialog& dialog, CMoviePrimitive& movie);
void ApplyMovieDialog(const CMovieDialog& dialog, CMoviePrimitive& movie);
// Runs the dialog on the movie; true after OK.
bool EditMovieElement(CMoviePrimitive& movie, QWidget* parent);
// "Movie--" and the file's name without its folder.
std::string MovieNodeName(const std::string& file);
// Applies the dialog to an existing movie; a new file is loaded on the same node as one undo step
// (its "Movie--" name follows the file). False when the new file does not load.
bool ChangeMovieProperties(const CMovieDialog& dialog, CMoviePrimitive& movie, CTimelineDoc* document);
// A new movie element from the dialog's values, joined to the document's active scene as a node
// "Movie--<file name>" and loaded; a movie that does not load is taken out again with the message
// "<path> could not be loaded". Null when there is no scene or the movie could not be added.
CMoviePrimitive* InsertMovieElement(const CMovieDialog& dialog, CTimelineDoc& document, CMfcglView* view);
// The "In&vert Alpha" default of a new movie (the last choice).
bool& NewMovieInvertAlpha();
// The canvas view's movie commands.
void InstallMovieCommands(CMfcglView& view, QWidget* parent);

}  // namespace kesto
