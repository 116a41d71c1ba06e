#pragma once
// The canvas's movie command in the program: "Movie Properties" for the selected movie element, its
// values into the dialog and, after OK, back into the element.

class QWidget;

namespace kesto {

class CMfcglView;
class CMoviePrimitive;
class CMovieDialog;

inline constexpr unsigned kMovieCommand = 33520;

// The dialog's members from a movie element, and the element from them.
void FillMovieDialog(CMovieDialog& dialog, CMoviePrimitive& movie);
void ApplyMovieDialog(const CMovieDialog& dialog, CMoviePrimitive& movie);
// Runs the dialog on the movie; true after OK.
bool EditMovieElement(CMoviePrimitive& movie, QWidget* parent);
// The canvas view's movie command edits its current movie element.
void InstallMovieCommands(CMfcglView& view, QWidget* parent);

}  // namespace kesto
