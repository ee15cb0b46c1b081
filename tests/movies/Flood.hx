import flash.events.Event;
import flash.events.IOErrorEvent;
import flash.events.SecurityErrorEvent;
import flash.external.ExternalInterface;
import flash.net.URLLoader;
import flash.net.URLLoaderDataFormat;
import flash.net.URLRequest;

/// A movie that floods the player with loads: in its first frame it asks for the file "big.bin"
/// (by relative address) as many times as "-D loads=<count>" says, all at once, and drops each
/// file's bytes as they arrive. Once every load has ended it reports "flood loaded <n> failed <m>"
/// through the page, when it may.
class Flood {
    static var pending:Array<URLLoader> = [];
    static var loaded = 0;
    static var failed = 0;

    static function main() {
        var count = Std.parseInt(haxe.macro.Compiler.getDefine("loads"));
        for (i in 0...count) {
            var loader = new URLLoader();
            loader.dataFormat = URLLoaderDataFormat.BINARY;
            pending.push(loader);
            var ended = function(arrived:Bool) {
                loader.data = null;
                pending.remove(loader);
                if (arrived) {
                    loaded++;
                } else {
                    failed++;
                }
                if (loaded + failed == count) {
                    Report("flood loaded " + loaded + " failed " + failed);
                }
            };
            loader.addEventListener(Event.COMPLETE, function(_) ended(true));
            loader.addEventListener(IOErrorEvent.IO_ERROR, function(_) ended(false));
            loader.addEventListener(SecurityErrorEvent.SECURITY_ERROR, function(_) ended(false));
            try {
                loader.load(new URLRequest("big.bin"));
            } catch (error:Dynamic) {
                ended(false);
            }
        }
    }

    static function Report(what:String) {
        if (ExternalInterface.available) {
            try {
                ExternalInterface.call("console.log", what);
            } catch (error:Dynamic) {
            }
        }
    }
}
