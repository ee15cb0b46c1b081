import flash.external.ExternalInterface;
import flash.net.SharedObject;

/// A movie that counts its starts in a shared object and reports "counter <variant> <n>".
/// Built twice with different variants, so that two different movies can carry one file name.
class Counter {
    static function main() {
        var variant = haxe.macro.Compiler.getDefine("variant");
        try {
            var saved = SharedObject.getLocal("starts");
            var starts:Int = saved.data.starts == null ? 0 : saved.data.starts;
            starts += 1;
            saved.data.starts = starts;
            saved.flush();
            Report("counter " + variant + " " + starts);
        } catch (error:Dynamic) {
            Report("counter " + variant + " failed " + error);
        }
    }

    static function Report(what:String) {
        if (ExternalInterface.available) {
            ExternalInterface.call("console.log", what);
        }
    }
}
