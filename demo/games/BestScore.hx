import flash.net.SharedObject;

/// A game's best score, kept by the player from one session to the next in a shared object.
class BestScore {
    public static function load():Int {
        try {
            var saved = SharedObject.getLocal("best");
            return saved.data.score == null ? 0 : saved.data.score;
        } catch (_:Dynamic) {
            return 0;  // a player that keeps nothing: every session starts from zero
        }
    }

    /// Keeps `score` if it beats the best so far; the best either way.
    public static function offer(score:Int):Int {
        var best = load();
        if (score <= best)
            return best;
        try {
            var saved = SharedObject.getLocal("best");
            saved.data.score = score;
            saved.flush();
        } catch (_:Dynamic) {}
        return score;
    }
}
