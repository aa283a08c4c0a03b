// The overlay's icons as Base64 PNG text, written by icons/make_icons.py:
// a rocket outline (69 x 69), a slider knob (20 x 20), both 8-bit RGBA, and
// the panel's close cross (60 x 60, 16-bit RGBA). The line breaks are part
// of the text; the decoder skips them.

#include "speed-overlay/AccTool.h"

namespace speed_overlay {

// The pointer refers to a literal with static storage: callers must not free it, and it stays
// valid for the whole run. float_icon passes it to stringToImage, whose std::string parameter
// copies the text up to its terminating null on each call.
const char* AccTool::floatIconText() {
    // The adjacent literals join into one string. A full line holds 76 characters, which is 19
    // groups of four or 57 bytes, so no group is split by a line break. PNG chunks carry
    // checksums, so replace the text as a whole and don't edit single characters.
    return
           "iVBORw0KGgoAAAANSUhEUgAAAEUAAABFCAYAAAAcjSspAAACsElEQVR42u2badHDIBCGIwEJkYAE\n"
           "JCChEpCAg0qIhEhAQiVEQiTkS2foDN2PKylXyGaGPz12ypM9XnbTYdu2Adf3QggIBaEgFISCUBAK\n"
           "QkEoCAWhIBSEglBwIZRCUMZ9Tftatu/rpV/n+yJ3gvLY17qFr1UDor1DGSOBwEvti/UKZYrY/OJ5\n"
           "f2otrFIYsW345fCCd9hIy3feniZ6gmIDEnPnmfYi6FWkRyhH8wQDnrPWzjU5oJy1I4Gdx5WhvID7\n"
           "/2KLAq+Zeqg+S8TniRZyUi9qeX+uCSaFEX4gfLhD0ygLHBP2XDIBpzBCwEZpJDyb2iUWpWyCuZTM\n"
           "N++qDICD1UUEQuVROpRSGaKBvMIDJfsZCL+iYFIaU56Ny8CmWYTOmUqV65TGmKc0h6DwiJw0gKrE\n"
           "tos0mSbHjzbDS3i8bI1I6osnMTcJxUyoiye8nhoaB6/LE/lr1t/juo3RZDtSODZJA32XIwlUBkq7\n"
           "0uAfZxpauZKVcuQIYum/rJEeEtOy8F2ftqgI5aNcUGAYEUdipokS+6RD53N8UBHQRI1uPiugRlWg\n"
           "GhHP0YLXGnHkFl0+GUC016xHe8MlzhK5RZcZJuMvMEoPw3KCkUaO+AlGjQnhnAkM1faeqUYoJaHk\n"
           "bh7xVPOkGj3Qas2j1gfssIVJEcr/cr2dVLVdPorBQLVYWpgvt3BniEWSVx2+txLHs+N8sjjGIDbl\n"
           "SnuDIkGp3g5MC6Vx2qY9QeFAqpvDd6GFGfeItzUlmFagjI7T6xjR300OpiXRtFpKs9mXURFyPwmY\n"
           "lqAoy+blwe59EjAtQXmChvcRL0kKpiUopsIlJ7zEBUZcGQoFyfaMl0B74urhM4AOf/ZJ4FWgvCxy\n"
           "//bP5k8/PlTYJRRR20tahMJqe0mLUD7ewu/eT8E/QSEUhIJQEMrd1h+iSESf0Z/GNQAAAABJRU5E\n"
           "rkJggg==\n";
}

// Read through slider_icon, which decodes it again on each request; a caller that needs the knob
// repeatedly should keep the image.
const char* AccTool::sliderIconText() {
    // Three full lines of 76 characters and one of 20 make 248 characters, which decode to 186
    // bytes; the line breaks add nothing to that count.
    return
           "iVBORw0KGgoAAAANSUhEUgAAABQAAAAUCAYAAACNiR0NAAAAgUlEQVR42rWV3Q3AIAiEHaGjOBKj\n"
           "uBkjdARGuWpCG9PU/nlcci8iX0JATADSjXO1VBe3+NkwZxRoiYaxzO88ApdqxXup51wCW2DFd609\n"
           "tAcq/kvPQMG8pAcaAWg7MIOnzCr3KDv5wLJUQoD0kulNoY9NyGDTn17IcqCvr5AFO/0FbMm7xsib\n"
           "JrvgAAAAAElFTkSuQmCC\n";
}

// AccTool has no getter that returns this one as an image, unlike the other two. The text has to
// be given to stringToImage, which is public and static and so needs no AccTool instance.
const char* AccTool::closeIconText() {
    // The closing == is padding and part of the text: the last group of four characters carries a
    // single byte.
    return
           "iVBORw0KGgoAAAANSUhEUgAAADwAAAA8EAYAAABqbAUxAAACa0lEQVR42u2dsUoDQRCG9wnEFxBs\n"
           "BQshnYX4DFaCja9gYW/hG9jZiPgAWqYLWFkEfAFBUqewsl6dwG/g5NjcXW53duafKQaCiXvzZS+z\n"
           "s7NzIVAoGuV4IXoarl9Fb8LjUvQ5vjyJzuLHXPQrLm9FY6vF3+F9+Bx8Lv4PZcuyMxXdDednopd/\n"
           "AFPAxrYYB8aFcVISsncluh/uJqIPxUF2tRg3roNAKwdK4C2C3zZrQFMW121ODg9Ej8LsQvQ9egPb\n"
           "tPAD/FKtIAjZNJr1ZuEX+Kk6sATZzaoHbTVYKhWcccZyRhMsQQ+Iihk85Q3GskXdXO6UXV4xQcGE\n"
           "Sb+UIh2sy24tBZpr+fO50hjvF6Jri9e1Obj0eAcvp3LNXDjkZCoa42Qla4vX375Fy4PFOFLjzQW6\n"
           "90zONXPxzW86ShvoFNimxXWpm8nYwM7luE0BlwLdFWxuwLAbFx7kTmCkbtGlQPcFm/sW3TkhUqo0\n"
           "ZqhDtwVayzj6lhIlAWsPYsZycK1gmzZZpahlGZLL4VbAwrZWgWrNVI0FwBrYZKZLS1nq2KCtgk3+\n"
           "FqPwW3uKbiggq2BhwfEf4Nq2//qCtgq2ub2oLnrWArpWsMlouvbdlaGgrYAlYALmLdrkLZpBlvEg\n"
           "i8sk48skJjqMJzqYqjSequRmg/HNBm4XGt8u5Ia/kw1/luwYL9lh0Z3xojuWzRovm2Xhu5PCdx5d\n"
           "MX50hYfPnBw+4/FRZ/22eADc6AFwtnBw0sKBTVjYbYfWYmM0NkIz2giNM9pJK0M2I3XSjJTthJ20\n"
           "E2bCxElDcLb05zMcTAAn0I7Cx+o4Fz4Yi0L5lR+8FX7vEh5WDgAAAABJRU5ErkJggg==\n";
}

} // namespace speed_overlay
