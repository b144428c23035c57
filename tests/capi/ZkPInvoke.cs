// C# over P/Invoke: opens the sample archive through the C interface, reads a point and a
// colour, and compares zk_check's report with the one that `kelvo check --json` prints.
// Usage: mono ZkPInvoke.exe KELVO WORK_FOLDER (libZELKelvoC.so on the library path).
using System;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

static class Zk {
    const string Library = "ZELKelvoC";
    public const int S_OK = 0;
    public const int E_INVALIDARG = -2147024809;

    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern IntPtr zk_version();
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern IntPtr zk_result_name(int code);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern IntPtr zk_last_error();
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void zk_free(IntPtr memory);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int zk_archive_open(byte[] path, out IntPtr archive);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void zk_archive_close(IntPtr archive);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int zk_archive_document(IntPtr archive, byte[] name, out IntPtr document);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void zk_document_free(IntPtr document);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern IntPtr zk_document_root(IntPtr document);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern IntPtr zk_element_name(IntPtr element);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern IntPtr zk_element_find_child(IntPtr element, byte[] name);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern IntPtr zk_element_child(IntPtr element, UIntPtr index);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int zk_read_point(IntPtr element, [Out] double[] xyz);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int zk_read_color(IntPtr element, [Out] float[] rgba);
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int zk_check(byte[] path, out IntPtr reportJson);

    // A zero-terminated UTF-8 argument.
    public static byte[] Text(string text) {
        return Encoding.UTF8.GetBytes(text + "\0");
    }

    // The bytes of a zero-terminated string the library gives.
    public static byte[] Bytes(IntPtr text) {
        int length = 0;
        while (Marshal.ReadByte(text, length) != 0) {
            ++length;
        }
        byte[] bytes = new byte[length];
        Marshal.Copy(text, bytes, 0, length);
        return bytes;
    }

    public static string String(IntPtr text) {
        return text == IntPtr.Zero ? null : Encoding.UTF8.GetString(Bytes(text));
    }
}

static class Program {
    static void Ok(int result) {
        if (result != Zk.S_OK) {
            throw new Exception(Zk.String(Zk.zk_result_name(result)) + ": " +
                                Zk.String(Zk.zk_last_error()));
        }
    }

    static void Expect(bool condition, string what) {
        if (!condition) {
            throw new Exception("expected " + what);
        }
    }

    static byte[] Run(string program, string arguments) {
        var start = new ProcessStartInfo(program, arguments) {
            UseShellExecute = false, RedirectStandardOutput = true
        };
        using (var process = Process.Start(start)) {
            var output = new MemoryStream();
            process.StandardOutput.BaseStream.CopyTo(output);
            process.WaitForExit();
            Expect(process.ExitCode == 0, program + " " + arguments + " to succeed");
            return output.ToArray();
        }
    }

    static int Main(string[] arguments) {
        try {
            string kelvo = arguments[0];
            Directory.CreateDirectory(arguments[1]);
            string sample = Path.Combine(arguments[1], "sample-csharp.kelvo");
            Run(kelvo, "sample \"" + sample + "\"");

            Expect(Zk.String(Zk.zk_version()).Split('.').Length == 3, "a version");
            Expect(Zk.String(Zk.zk_result_name(Zk.E_INVALIDARG)) == "E_INVALIDARG", "a name");
            IntPtr archive, part, product;
            Ok(Zk.zk_archive_open(Zk.Text(sample), out archive));
            Ok(Zk.zk_archive_document(archive, Zk.Text("Part_1.3DRep"), out part));
            Ok(Zk.zk_archive_document(archive, Zk.Text("Product.kelvo"), out product));
            Zk.zk_archive_close(archive);

            IntPtr set = Zk.zk_element_find_child(Zk.zk_document_root(part),
                                                  Zk.Text("GeometricRepresentationSet"));
            IntPtr position = Zk.zk_element_child(set, UIntPtr.Zero);
            Expect(Zk.String(Zk.zk_element_name(position)) == "Position", "a Position");
            var xyz = new double[3];
            Ok(Zk.zk_read_point(position, xyz));
            Expect(xyz[0] == 1.247556205 && xyz[1] == 0 && xyz[2] == 9.921875, "the first point");

            IntPtr color = Zk.zk_element_find_child(
                Zk.zk_element_find_child(Zk.zk_document_root(product),
                                         Zk.Text("DefaultSessionProperties")),
                Zk.Text("BackgroundColor"));
            var rgba = new float[4];
            Ok(Zk.zk_read_color(color, rgba));
            Expect(rgba[0] == 0.1255f && rgba[1] == 0.1882f && rgba[2] == 0.251f && rgba[3] == 1f,
                   "the background colour");
            Zk.zk_document_free(part);
            Zk.zk_document_free(product);

            Expect(Zk.zk_archive_open(null, out archive) == Zk.E_INVALIDARG &&
                       archive == IntPtr.Zero, "a NULL path refused");
            Expect(Zk.zk_read_point(IntPtr.Zero, xyz) == Zk.E_INVALIDARG, "a NULL element refused");

            IntPtr report;
            Ok(Zk.zk_check(Zk.Text(sample), out report));
            byte[] ours = Zk.Bytes(report);
            Zk.zk_free(report);
            byte[] theirs = Run(kelvo, "check --json \"" + sample + "\"");
            Expect(Convert.ToBase64String(ours) == Convert.ToBase64String(theirs),
                   "the report of kelvo check --json, not\n" + Encoding.UTF8.GetString(ours));
            Console.WriteLine("C#: point, colour and check report as the tool gives them");
            return 0;
        } catch (Exception failure) {
            Console.Error.WriteLine("C#: " + failure.Message);
            return 1;
        }
    }
}
