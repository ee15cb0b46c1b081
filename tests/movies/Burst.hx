import flash.events.Event;
import flash.external.ExternalInterface;
import flash.net.SharedObject;

/// A movie that saves a burst of small shared objects, fifty a frame, flushing each, as a game
/// keeping a level's worth of state does. Reports "burst done <how many flush() called flushed>"
/// once all are saved.
class Burst {
    static inline var kObjects = 2000;
    static inline var kPerFrame = 50;
    static var saved = 0;
    static var flushed = 0;

    static function main() {
        flash.Lib.current.addEventListener(Event.ENTER_FRAME, SaveSome);
    }

    static function SaveSome(_:Event) {
        for (step in 0...kPerFrame) {
            var object = SharedObject.getLocal("burst" + saved);
            object.data.index = saved;
            if (try object.flush() == "flushed" catch (error:Dynamic) false) {
                flushed += 1;
            }
            saved += 1;
        }
        if (saved == kObjects) {
            flash.Lib.current.removeEventListener(Event.ENTER_FRAME, SaveSome);
            Report("burst done " + flushed);
        }
    }

    static function Report(what:String) {
        if (ExternalInterface.available) {
            ExternalInterface.call("console.log", what);
        }
    }
}
