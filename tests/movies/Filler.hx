import flash.external.ExternalInterface;
import flash.net.SharedObject;

/// A movie that saves ever more into one shared object until a save is refused, then reports
/// "filler full <parts kept>" (or "filler never full").
class Filler {
    static function main() {
        var saved = SharedObject.getLocal("filler");
        var part = "";
        for (i in 0...1024) {
            part += "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
        }
        for (i in 0...64) {
            // Each part differs: the file format keeps a repeated string once.
            Reflect.setField(saved.data, "part" + i, i + part);
            var flushed = try saved.flush() == "flushed" catch (error:Dynamic) false;
            if (!flushed) {
                Report("filler full " + i);
                return;
            }
        }
        Report("filler never full");
    }

    static function Report(what:String) {
        if (ExternalInterface.available) {
            ExternalInterface.call("console.log", what);
        }
    }
}
